// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing a file whole or not at all, and clearing away what a process
// that was killed while it replaced one left behind.

#include <string>
#include <string_view>
#include <vector>

/// What happens when the path names a symbolic link.
enum class LinkPolicy {
    ReplaceLink, ///< the link itself gives way to a regular file; its target is untouched
    WriteTarget, ///< the chain of links is followed to the file it ends at, which is replaced (or made)
};

/// The most links followed from one name; a longer chain is refused.
inline constexpr int MostLinksFollowed = 40;

/// What ReplaceFileWhole did.
struct ReplaceResult {
    /// Why the file was not replaced (it is then as it was); empty when it was.
    std::string failure;
    /// What did not go as it should although the file was replaced: the old
    /// file's owner, group or extended attributes that this process may not
    /// give the new one, or a folder whose new entry may not be on the disk.
    std::string notice;
};

/// Replaces the file at \a path (bytes of a file name) with \a bytes: they go
/// to a new file beside it, named ".<name>.<pid>.<n>.new"; every write and
/// the flush to the disk are checked, and only then is the new file renamed
/// over the old one, whose owner, group, mode and extended attributes it
/// takes. On any failure the old file stays as it was and the new one is
/// removed. Refused: a folder, a FIFO, a device, a socket (also at the end of
/// a chain of links), a chain of more than MostLinksFollowed links or a loop
/// of them, and a file whose mode bits do not let this process write it
/// (root too is held to them: a file nobody may write stays).
ReplaceResult ReplaceFileWhole(const std::string& path, std::string_view bytes, LinkPolicy links);

/// Removes the new files ReplaceFileWhole left beside \a path in processes
/// that ended before they were renamed (killed during the flush): regular
/// files named ".<name>.<pid>.<n>.new" whose process is gone. Nothing else is
/// touched. Returns the names removed.
std::vector<std::string> RemoveLeftoverFiles(const std::string& path);
