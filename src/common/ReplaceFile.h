// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file whole or not at all.

#include <string>
#include <string_view>

/// What happens when the path names a symbolic link.
enum class LinkPolicy {
    ReplaceLink, ///< the link itself gives way to a regular file; its target is untouched
    WriteTarget, ///< the file the link points to is replaced
};

/// Replaces the file at \a path (bytes of a file name) with \a bytes: they go
/// to a new file beside it, every write and the flush to the disk are
/// checked, and only then is the new file renamed over the old one, which
/// keeps its permissions. On any failure the old file stays as it was and
/// the new one is removed. Returns an empty string, or the reason.
std::string ReplaceFileWhole(const std::string& path, std::string_view bytes, LinkPolicy links);
