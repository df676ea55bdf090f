import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quelvar

// A read-only diagram of what happens at each battery level: a bar from 0 % to 50 % in coloured
// zones, its scale, and a legend naming each zone with its range. `zones` comes from the page
// (BatteryLevelsStripModel.zonesFor); the strip only draws them.
ColumnLayout {
    id: root
    property var zones: []

    function part(name) { return root.objectName === "" ? "" : root.objectName + "." + name }

    Layout.fillWidth: true
    spacing: 12

    BatteryLevelsStripModel {
        id: strip
        zones: root.zones || []
    }

    // The bar and its scale say with shapes what the legend says in words.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Accessible.ignored: true

        Item {
            id: bar
            objectName: root.part("bar")
            Layout.fillWidth: true
            implicitHeight: 14

            // The first and the last segment that show carry the capsule's round ends.
            readonly property int firstShown: {
                for (let i = 0; i < strip.segments.length; ++i)
                    if (strip.segments[i].fraction > 0) return i
                return -1
            }
            readonly property int lastShown: {
                for (let i = strip.segments.length - 1; i >= 0; --i)
                    if (strip.segments[i].fraction > 0) return i
                return -1
            }

            Row {
                anchors.fill: parent
                Repeater {
                    model: strip.segments
                    delegate: Item {
                        required property var modelData
                        required property int index
                        readonly property bool roundsStart: index === bar.firstShown
                        readonly property bool roundsEnd: index === bar.lastShown
                        objectName: root.part("segment." + modelData.kind)
                        width: bar.width * modelData.fraction
                        height: bar.height

                        // Each pixel is painted once: the zones' colours are see-through, and a
                        // second coat (a square patch laid over a rounded end) would show as a
                        // darker band the legend does not explain. A rounded rectangle that runs
                        // on past the sides that meet a neighbour, cut at the segment's edges,
                        // rounds only the capsule's ends.
                        clip: true
                        Rectangle {
                            objectName: root.part("segment." + parent.modelData.kind + ".fill")
                            readonly property real overrun: parent.height
                            x: parent.roundsStart ? 0 : -overrun
                            width: parent.width + (parent.roundsStart ? 0 : overrun) + (parent.roundsEnd ? 0 : overrun)
                            height: parent.height
                            radius: height / 2
                            color: parent.modelData.color
                        }
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(TourStyle.primary.r, TourStyle.primary.g, TourStyle.primary.b, 0.1)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: root.part("scale.start")
                text: strip.scaleStart
                font.pixelSize: Math.round(10 * UiStyle.textScale)
                color: TourStyle.secondary
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: root.part("scale.end")
                text: strip.scaleEnd
                font.pixelSize: Math.round(10 * UiStyle.textScale)
                color: TourStyle.secondary
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: strip.legend
            delegate: RowLayout {
                required property var modelData
                objectName: root.part("legend." + modelData.kind)
                Layout.fillWidth: true
                spacing: 10
                // One element for assistive technologies: range and name together.
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.rangeText + " " + modelData.legendText

                Rectangle {
                    objectName: root.part("legend." + parent.modelData.kind + ".swatch")
                    implicitWidth: 10
                    implicitHeight: 10
                    radius: 3
                    color: parent.modelData.color
                    Accessible.ignored: true
                }
                Label {
                    objectName: root.part("legend." + parent.modelData.kind + ".range")
                    Layout.preferredWidth: Math.round(64 * UiStyle.textScale)
                    text: parent.modelData.rangeText
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
                Label {
                    objectName: root.part("legend." + parent.modelData.kind + ".text")
                    Layout.fillWidth: true
                    text: parent.modelData.legendText
                    font.pixelSize: Math.round(12 * UiStyle.textScale)
                    color: TourStyle.secondary
                    wrapMode: Text.Wrap
                    Accessible.ignored: true
                }
            }
        }
    }
}
