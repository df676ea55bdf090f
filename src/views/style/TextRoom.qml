import QtQuick

// The room a boxed control keeps round its text, measured on its font. The style lays its boxes
// out for a 10-point font: 4 pixels beside the text and a picker 24 pixels high, which a larger
// desktop font outgrows (descenders in the frame, the first letter on the edge). Here the inset
// grows with the letters and the box with the line, and at the designed size both stay as the
// style has them.
FontMetrics {
    readonly property int sideInset: Math.max(4, Math.round(height / 4))
    readonly property int boxHeight: Math.max(24, Math.ceil(height) + 8)
}
