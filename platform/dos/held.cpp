// Descriptors and folder chains the layer holds, closed by their owners.
#include <cerrno>
#include "internal.h"
#include "platform/host/host.h"

// Chains list borrowed descriptors first and owned ones after, and close only the owned, through
// HostFd and the host table. The root has no name, so a filled chain holds one name fewer than
// descriptors.
void HostFd::reset(int fd) {
    if (fd_ >= 0) host->close(fd_);
    fd_ = fd;
}

DosChain DosChain::view(const DosChain& from, size_t below) {
    DosChain chain;
    // With below = 2 this borrows fd(0) to fd(2), the root and two folders, but takes only two
    // names.
    for (size_t i = 0; i <= below; i++) chain.borrowed_.push_back(from.fd(i));
    chain.names_.assign(from.names_.begin(), from.names_.begin() + long(below));
    return chain;
}

DosChain DosChain::view_root(int root) {
    DosChain chain;
    chain.borrowed_ = {root};
    return chain;
}

void DosChain::push(HostFd fd, const std::string& name) {
    owned_.push_back(std::move(fd));
    names_.push_back(name);
}

bool DosChain::pop() {
    if (size() <= 1) return false;
    // Owned folders lie above the borrowed ones, so they go first.
    if (!owned_.empty())
        owned_.pop_back();
    else
        borrowed_.pop_back();
    names_.pop_back();
    return true;
}

void DosChain::clear() {
    owned_.clear();
    borrowed_.clear();
    names_.clear();
}

DosError DosChain::own_below_root() {
    std::vector<HostFd> copies;
    for (size_t i = 1; i < borrowed_.size(); i++) {
        int fd = host->dup(borrowed_[i]);
        if (fd < 0) return dos_error_from_errno(errno, DOS_PATH_NOT_FOUND);
        copies.emplace_back(fd);
    }
    // Nothing in the chain changes before this point: a failed dup returns early and the copies
    // made so far close themselves. The copies go in front of the folders already owned, which
    // keeps the order from root to top.
    for (HostFd& fd : owned_) copies.push_back(std::move(fd));
    owned_ = std::move(copies);
    if (borrowed_.size() > 1) borrowed_.erase(borrowed_.begin() + 1, borrowed_.end());
    return DOS_OK;
}
