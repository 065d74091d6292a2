#pragma once
// libjpeg's default error exit ends the process: this one jumps back to the
// caller's setjmp instead, and messages are not printed. Shared by the JPEG
// reader and writer.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace Vorn::ImageLib {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}
inline void JpegOutputMessage(j_common_ptr) {}

// Sets the manager up with the exit and message hooks above; the result goes
// into the codec object's err field. The caller's setjmp comes after.
inline jpeg_error_mgr* InstallJpegErrorManager(JpegErrorManager& manager) {
    jpeg_error_mgr* pub = jpeg_std_error(&manager.pub);
    pub->error_exit = JpegErrorExit;
    pub->output_message = JpegOutputMessage;
    return pub;
}

}  // namespace Vorn::ImageLib
