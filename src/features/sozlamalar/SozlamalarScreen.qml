import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import Zarivo.Core
import Zarivo.Sozlamalar
import Zarivo.Ui

// The settings page: the tab bar and the chosen tab below it. The dialogs the tabs open live
// here, once.
Item {
    id: page

    // Asks `question` first when it is not empty, then runs `action`.
    function confirmThen(question, label, action) {
        if (question === "") {
            action()
            return
        }
        confirm.pending = action
        confirm.ask(question, label)
    }
    function editStore(store, onSaved) {
        storeDialog.onSavedCallback = onSaved
        storeDialog.openFor(store)
    }
    function newEmployee(onSaved) {
        employeeDialog.onSavedCallback = onSaved
        employeeDialog.openFor()
    }
    function askPin(employee, onResult) {
        pinDialog.onResultCallback = onResult
        pinDialog.openFor(employee)
    }

    SozlamalarController {
        id: controller
        objectName: "sozlamalarController"
        auth: AppContext.auth
        settings: AppContext.settings
        // "/sozlamalar/printer" opens the printer tab.
        Component.onCompleted: controller.start(AppContext.router.sub)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        TabsBar {
            objectName: "sozlamalarTabs"
            Layout.fillWidth: true
            tabs: controller.tabs
            selected: controller.tab
            onChosen: (value) => controller.tab = value
        }
        Loader {
            objectName: "sozlamalarTab"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (controller.tab) {
                case "kassa": return kassaTab
                case "company": return companyTab
                case "printer": return printerTab
                case "stores": return storesTab
                case "employees": return employeesTab
                case "device": return deviceTab
                default: return profileTab
                }
            }
        }
    }

    Component {
        id: profileTab
        ProfileTab {}
    }
    Component {
        id: kassaTab
        KassaTab {}
    }
    Component {
        id: companyTab
        CompanyTab {}
    }
    Component {
        id: printerTab
        PrinterTab {}
    }
    Component {
        id: storesTab
        StoresTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: employeesTab
        EmployeesTab { screen: page } // qmllint disable unqualified
    }
    Component {
        id: deviceTab
        DeviceTab { screen: page } // qmllint disable unqualified
    }

    ConfirmDialog {
        id: confirm
        objectName: "settingsConfirm"
        property var pending: null
        onFinished: (confirmed) => {
            const action = confirm.pending
            confirm.pending = null
            if (confirmed && action)
                action()
        }
    }
    StoreDialog { id: storeDialog; objectName: "storeDialog" }
    NewEmployeeDialog { id: employeeDialog; objectName: "employeeDialog" }
    SetPinDialog { id: pinDialog; objectName: "pinDialog" }
}
