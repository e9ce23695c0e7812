import QtQuick
import QtQuick.Controls.Material
import Zarivo.Core

// Full-screen brand splash: the pulsing mark in the centre, the word mark near the bottom
// with a thin indeterminate bar under it.
Rectangle {
    id: splash

    readonly property bool dark: AppContext.theme.dark

    color: dark ? "#020617" : AppContext.theme.surface

    PulsingMark {
        anchors.centerIn: parent
        size: 96
        dark: splash.dark
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        spacing: 16

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 28
            fillMode: Image.PreserveAspectFit
            source: splash.dark ? "qrc:/assets/brand/wordmark-dark-bg.png" : "qrc:/assets/brand/wordmark.png"
            smooth: true
            mipmap: true
        }

        ProgressBar {
            id: bar
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 2
            indeterminate: true
            Material.accent: AppContext.theme.primary
        }
    }
}
