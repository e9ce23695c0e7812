pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Zarivo.Core
import Zarivo.Home
import Zarivo.Ui

// The frame around every page: a rail (wide) or a top bar and bottom bar (narrow), the banner,
// the user menu with store choice and cashier switch, and one branch per page that keeps its
// state while another page is shown.
Item {
    id: shell

    readonly property bool wide: width >= 900
    readonly property bool extended: width >= 1200

    ShellController {
        id: ctl
        auth: AppContext.auth
        update: AppContext.update
        api: AppContext.api
        router: AppContext.router
        sync: AppContext.sync
        settings: AppContext.settings
        onToast: (message, kind) => Toaster.show(message, kind)
        onPinUsersReady: users => pickDialog.openWith(users)
        // The local copy follows the chosen store.
        onStoreChosen: AppContext.sync.requestResyncAll()
    }

    onWidthChanged: ctl.refresh()

    BrandSplash {
        anchors.fill: parent
        visible: !AppContext.auth.signedIn
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        visible: AppContext.auth.signedIn

        // Navigation rail of wide windows.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: shell.extended ? 208 : 84
            visible: shell.wide
            color: AppContext.theme.surfaceContainer

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 16
                anchors.bottomMargin: 12
                spacing: 8

                Image {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredHeight: shell.extended ? 30 : 36
                    Layout.preferredWidth: shell.extended ? 150 : 36
                    fillMode: Image.PreserveAspectFit
                    mipmap: true
                    source: shell.extended
                            ? (AppContext.theme.dark ? "qrc:/assets/brand/wordmark-dark-bg@2x.png" : "qrc:/assets/brand/wordmark@2x.png")
                            : (AppContext.theme.dark ? "qrc:/assets/brand/mark-dark-bg@2x.png" : "qrc:/assets/brand/mark@2x.png")
                }

                ListView {
                    id: railList
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.topMargin: 8
                    clip: true
                    spacing: 4
                    model: AppContext.router.visiblePages
                    delegate: ItemDelegate {
                        id: railItem
                        required property var modelData
                        readonly property bool selected: AppContext.router.page === modelData.key
                        width: railList.width
                        // Labels wrap rather than lose their end; the item grows with them.
                        height: Math.max(shell.extended ? 48 : 60, implicitHeight)
                        onClicked: { forceActiveFocus(); ctl.openPage(modelData.key) }
                        background: Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            radius: 24
                            color: railItem.selected ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.18)
                                                     : (railItem.hovered ? AppContext.theme.surfaceContainerHigh : "transparent")
                        }
                        contentItem: Item {
                            // The shown one of the two layouts below.
                            implicitHeight: (shell.extended ? children[0] : children[1]).implicitHeight
                            RowLayout {
                                visible: shell.extended
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                spacing: 12
                                Icon {
                                    name: railItem.modelData.icon
                                    size: 22
                                    color: railItem.selected ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
                                }
                                Label {
                                    Layout.fillWidth: true
                                    Layout.rightMargin: 12
                                    text: qsTrId(railItem.modelData.label)
                                    wrapMode: Text.Wrap
                                    font.bold: railItem.selected
                                    color: railItem.selected ? AppContext.theme.primary : AppContext.theme.onSurface
                                }
                            }
                            ColumnLayout {
                                visible: !shell.extended
                                anchors.centerIn: parent
                                width: 76
                                spacing: 2
                                Icon {
                                    Layout.alignment: Qt.AlignHCenter
                                    name: railItem.modelData.icon
                                    size: 24
                                    color: railItem.selected ? AppContext.theme.primary : AppContext.theme.onSurfaceVariant
                                }
                                Label {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    visible: railItem.selected
                                    text: qsTrId(railItem.modelData.label)
                                    wrapMode: Text.Wrap
                                    lineHeight: 0.9
                                    font.pixelSize: 11
                                    color: AppContext.theme.primary
                                }
                            }
                        }
                    }
                }

                UserMenuButton {
                    Layout.alignment: shell.extended ? Qt.AlignLeft : Qt.AlignHCenter
                    Layout.leftMargin: shell.extended ? 16 : 0
                    controller: ctl
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Top bar of narrow windows.
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                visible: !shell.wide
                color: AppContext.theme.surface
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 8
                    spacing: 12
                    Image {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        mipmap: true
                        source: AppContext.theme.dark ? "qrc:/assets/brand/mark-dark-bg@2x.png" : "qrc:/assets/brand/mark@2x.png"
                    }
                    Label {
                        Layout.fillWidth: true
                        text: ctl.titleKey === "" ? "" : qsTrId(ctl.titleKey)
                        font.pixelSize: 20
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    UserMenuButton {
                        controller: ctl
                    }
                }
            }

            // Banner: an available update and data from the cache.
            Rectangle {
                Layout.fillWidth: true
                visible: ctl.banner !== ""
                implicitHeight: bannerRow.implicitHeight + 12
                color: Qt.rgba(AppContext.theme.status.warn.r, AppContext.theme.status.warn.g, AppContext.theme.status.warn.b, 0.12)
                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 8
                    spacing: 8
                    Icon {
                        name: "info"
                        size: 18
                        color: AppContext.theme.status.warn
                    }
                    Label {
                        Layout.fillWidth: true
                        objectName: "bannerText"
                        text: ctl.banner
                        color: AppContext.theme.status.warn
                        wrapMode: Text.Wrap
                    }
                    Button {
                        visible: ctl.bannerOffersUpdate
                        flat: true
                        text: qsTrId("installApp")
                        onClicked: AppContext.update.install()
                    }
                    Button {
                        objectName: "bannerSignIn"
                        visible: AppContext.auth.offlineSession
                        flat: true
                        text: qsTrId("signin")
                        onClicked: signInDialog.start()
                    }
                }
            }

            StackLayout {
                id: branches
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: Math.max(0, AppContext.router.branch)

                Repeater {
                    model: AppContext.router.allPages
                    delegate: PageBranch {
                        shellController: ctl
                    }
                }
            }

            // Bottom bar of narrow windows: four pages and "more".
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                visible: !shell.wide
                color: AppContext.theme.surfaceContainer

                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    Repeater {
                        model: ctl.barPages
                        delegate: BottomBarItem {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            glyph: modelData.icon
                            label: qsTrId(modelData.label)
                            selected: ctl.barIndex === index
                            onActivated: ctl.openPage(modelData.key)
                        }
                    }
                    BottomBarItem {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        visible: ctl.hasMore
                        glyph: "apps"
                        label: qsTrId("more")
                        selected: ctl.moreSelected
                        badge: ctl.moreSelected
                        onActivated: moreSheet.open()
                    }
                }
            }
        }
    }

    // The "more" sheet: the pages that do not fit in the bottom bar.
    Drawer {
        id: moreSheet
        edge: Qt.BottomEdge
        width: shell.width
        height: Math.min(shell.height * 0.6, moreGrid.implicitHeight + 48)
        background: Rectangle {
            color: AppContext.theme.surfaceContainer
            radius: 16
        }
        GridLayout {
            id: moreGrid
            anchors.fill: parent
            anchors.margins: 16
            columns: 3
            rowSpacing: 12
            columnSpacing: 12
            Repeater {
                model: ctl.overflowPages
                delegate: ItemDelegate {
                    id: tile
                    required property var modelData
                    readonly property bool current: AppContext.router.page === modelData.key
                    Layout.fillWidth: true
                    Layout.preferredHeight: 84
                    background: Rectangle {
                        radius: 14
                        color: tile.current ? Qt.rgba(AppContext.theme.primary.r, AppContext.theme.primary.g, AppContext.theme.primary.b, 0.16)
                                            : AppContext.theme.surfaceContainerHigh
                    }
                    contentItem: ColumnLayout {
                        spacing: 4
                        Icon {
                            Layout.alignment: Qt.AlignHCenter
                            name: tile.modelData.icon
                            size: 26
                            color: AppContext.theme.primary
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTrId(tile.modelData.label)
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            font.pixelSize: 12
                        }
                    }
                    onClicked: {
                        moreSheet.close()
                        ctl.openPage(modelData.key)
                    }
                }
            }
        }
    }

    CashierPickDialog {
        id: pickDialog
        objectName: "cashierPickDialog"
        anchors.centerIn: parent
        onPicked: user => pinDialog.openFor(user)
    }

    SignInDialog {
        id: signInDialog
        objectName: "signInDialog"
        anchors.centerIn: parent
    }

    PinDialog {
        id: pinDialog
        objectName: "pinDialog"
        anchors.centerIn: parent
        onConfirmed: (userId, pin) => ctl.switchCashier(userId, pin)
    }
}
