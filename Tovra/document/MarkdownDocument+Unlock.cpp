// MarkdownDocument+Unlock.cpp - the alert a refused edit raises on a locked or unwritable file,
// and clearing the lock. The lock is the immutable flag, which only a process with
// CAP_LINUX_IMMUTABLE may clear: without it the alert offers no Unlock.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/UniqueFd.hpp"
#include "shell/Localization.hpp"
#include "storage/FileCoordination.hpp"

namespace tovra {

namespace {

// glibc has no wrapper for capget, and libcap would be a whole library for one bit.
bool mayClearImmutable() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_LINUX_IMMUTABLE)].effective & CAP_TO_MASK(CAP_LINUX_IMMUTABLE)) != 0;
}

}  // namespace

std::optional<MarkdownDocument::UnlockOffer> MarkdownDocument::askToUnlock(bool canShow) {
    const bool wasLocked = fileLocked_;
    readLock();
    if (fileLocked_ != wasLocked) syncReadOnly();
    if (!fileLocked_ || !filePath_) return std::nullopt;
    // Unlocking would not make these writable.
    if ((!isUnicode(encoding_) && !encodingConfirmed_) || reading_ || askingToUnlock_) return std::nullopt;
    UnlockOffer offer;
    offer.canUnlock = isUserImmutable(*filePath_) && mayClearImmutable();
    offer.message = offer.canUnlock ? Localization::format("The file “%@” is locked.", {displayName()})
                                    : Localization::format("You don’t have permission to edit “%@”.", {displayName()});
    if (!canShow) return std::nullopt;
    askingToUnlock_ = true;
    return offer;
}

std::optional<std::error_code> MarkdownDocument::unlock() {
    std::optional<std::error_code> error;
    if (filePath_) {
        // An immutable file opens for reading; the flags are changed through that descriptor.
        UniqueFd fd(::open(filePath_->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
        int flags = 0;
        if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
            error = std::error_code(errno, std::generic_category());
        } else if (flags & FS_IMMUTABLE_FL) {
            flags &= ~FS_IMMUTABLE_FL;
            if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) error = std::error_code(errno, std::generic_category());
        }
    }
    syncReadOnly();
    return error;
}

}  // namespace tovra
