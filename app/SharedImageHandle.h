#pragma once
// Counted references to the display images that the application shares
// between holders (its shared-image map and the resource manager hand them
// out). A handle never deletes the shared record or its image: when the last
// handle lets go it tells the application, whose sweep frees them.
#include <atomic>

namespace Vorn {

class DDImage;

// The value of the application's shared-image map.
struct SharedImageRecord {
    DDImage* image = nullptr;
    // Handles are taken and released on the main and the loading thread.
    std::atomic<int> refCount{0};
    // Set while the thread that made the record loads its image; other
    // lookups wait for it to clear (VornAppBase::GetSharedImage).
    std::atomic<bool> loading{false};
};

class SharedImageHandle {
public:
    SharedImageHandle() = default;
    // Shares the other's record and copies its unshared image pointer
    // without owning it.
    SharedImageHandle(const SharedImageHandle& other);
    SharedImageHandle& operator=(const SharedImageHandle& other) { Assign(other); return *this; }
    ~SharedImageHandle() { Release(); }

    // Lets go of what this handle holds, then shares the other's record;
    // the other's unshared image is not taken over.
    void Assign(const SharedImageHandle& other);
    // Lets go of what this handle holds, then shares the given record.
    void AssignRecord(SharedImageRecord* record);
    // Deletes an owned unshared image and drops this handle's count on its
    // record; the count reaching 0 is reported to the application.
    void Release();

    // The unshared image when there is one, else the record's image.
    DDImage* GetImage() const;
    // The record's image; null for an empty handle.
    DDImage* GetSharedImage() const;

    // An image held by this handle alone (empty in the handles that the
    // application and the resource manager hand out).
    void SetUnsharedImage(DDImage* image, bool owns);

    SharedImageRecord* Record() const { return mRecord; }

private:
    void Share(SharedImageRecord* record);

    SharedImageRecord* mRecord = nullptr;
    DDImage* mUnsharedImage = nullptr;
    bool mOwnsUnshared = false;
};

}  // namespace Vorn
