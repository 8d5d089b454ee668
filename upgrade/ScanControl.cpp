#include "upgrade/ScanControl.h"

#include "core/PortScanner.h"

namespace {

// The scanner takes only its own leaf lock for these; no core lock is needed.
class PortScannerControl : public ScanControl {
public:
    int disableScanOnPort(int port) override {
        return PortScanner::instance().disableScanOnPort(port);
    }
    int enableScanOnPort(int port) override {
        return PortScanner::instance().enableScanOnPort(port);
    }
};

}  // namespace

ScanControl& scannerControl() {
    static PortScannerControl control;
    return control;
}
