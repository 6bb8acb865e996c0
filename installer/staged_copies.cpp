/*
 * Copies files that take their place together. Stage copies each source to its destination plus
 * ".vkom-new" and records the pair. Commit renames the pairs in staging order and drops each one
 * once renamed. Discard, which the destructor also runs, deletes whatever staged files are still
 * recorded. So after a failed Commit only the copies not yet renamed are removed, while those
 * already renamed stay in place.
 */
#include "installer/staged_copies.h"

#include <filesystem>
#include <system_error>

namespace vkom {

namespace fs = std::filesystem;

StagedCopies::~StagedCopies() {
    Discard();
}

bool StagedCopies::Stage(const std::string& source, const std::string& destination,
                         std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        *error = "missing source " + source;
        return false;
    }
    // A folder in the way would only refuse the rename, after the ini writes.
    if (fs::is_directory(fs::symlink_status(destination, ec))) {
        *error = "cannot replace " + destination + ": it is a folder";
        return false;
    }
    // A staged file left from an earlier run is overwritten by the copy below.
    const std::string staged = destination + ".vkom-new";
    if (!fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec)) {
        *error = "cannot copy " + source + " to " + destination + ": " + ec.message();
        // Removes any partial copy so that no staged file is left unrecorded, since Discard would
        // not see it.
        fs::remove(staged, ec);
        return false;
    }
    copies_.push_back({staged, destination});
    return true;
}

bool StagedCopies::Commit(std::string* error) {
    std::string replaced;
    while (!copies_.empty()) {
        std::error_code ec;
        fs::rename(copies_.front().staged, copies_.front().destination, ec);
        if (ec) {
            *error = "cannot replace " + copies_.front().destination + ": " + ec.message();
            if (!replaced.empty())
                *error += "; replaced before it:" + replaced;
            return false;
        }
        replaced += " " + copies_.front().destination;
        // Dropping each renamed pair keeps copies_ to the files still staged, which is all Discard
        // removes after a failure.
        copies_.erase(copies_.begin());
    }
    return true;
}

void StagedCopies::Discard() {
    for (const Copy& copy : copies_) {
        std::error_code ec;
        fs::remove(copy.staged, ec);
    }
    copies_.clear();
}

} // namespace vkom
