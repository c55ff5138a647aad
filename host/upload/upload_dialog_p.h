#pragma once
// Control ids of the upload dialog (template 1003).
enum : int {
    kUploadProgress = 1000,
    kUploadStatus = 1001,
    kUploadCount = 1002,
    kUploadDepthNotice = 1003,
};
