// Copies that take their place only together: each file is copied to a new
// file beside its destination first, and only Commit() renames them into
// place. A rename replaces a file whole, so a host that has the old one
// loaded keeps it intact. What is not committed is removed again.
#pragma once

#include <string>
#include <vector>

namespace vkom {

class StagedCopies {
  public:
    StagedCopies() = default;
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;
    ~StagedCopies();

    // Copies source beside destination; false with *error when it cannot.
    bool Stage(const std::string& source, const std::string& destination, std::string* error);
    // Renames every staged copy into place, in staging order; false with
    // *error (naming those already in place) at the first that fails.
    bool Commit(std::string* error);
    // Removes what is still staged.
    void Discard();

  private:
    struct Copy {
        std::string staged;
        std::string destination;
    };
    std::vector<Copy> copies_;
};

} // namespace vkom
