#pragma once

// Keeps the port scanner off a port while its device is upgraded: 1 done,
// 0 refused. The unit's is the port scanner's (scannerControl); tests give
// their own.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    virtual int disableScanOnPort(int port) = 0;
    virtual int enableScanOnPort(int port) = 0;
};

// The port scanner's own enables.
ScanControl& scannerControl();
