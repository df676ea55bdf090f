import QtQuick

// A symbol of the program's table, tinted; `name` is the symbol name the row or action carries.
Image {
    id: root
    property string name
    property color color: "black"
    property real size: 16

    // Colours travel in the address without their "#".
    source: name === "" ? "" : "image://quelvar/symbol/" + name + "/" + String(root.color).substring(1)
    sourceSize: Qt.size(Math.ceil(size), Math.ceil(size))
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
    Accessible.ignored: true
}
