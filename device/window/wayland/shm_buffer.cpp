#include "device/window/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace device::window::wayland {
namespace {

// A memory file of this size, or -1 with errno set. A file size limit is checked here
// first: growing a file past it sends SIGXFSZ, which would end the show on the spot.
int memory_file(std::size_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && bytes > limit.rlim_cur) {
    errno = EFBIG;
    return -1;
  }
  const int fd = memfd_create("orbiflux-window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  // The compositor may rely on the size: it can no longer shrink under it.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  return fd;
}

}  // namespace

const wl_buffer_listener ShmBuffer::kListener{&ShmBuffer::on_release};

std::unique_ptr<ShmBuffer> ShmBuffer::create(wl_shm* shm, int width, int height, Access access, std::string* error) {
  const std::size_t stride = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (width <= 0 || height <= 0 || bytes > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    *error = "a buffer of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is out of range";
    return nullptr;
  }
  std::unique_ptr<ShmBuffer> b(new ShmBuffer(width, height));
  const int fd = memory_file(bytes);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (access == Access::drawn) {
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      *error = std::strerror(errno);
      close(fd);
      return nullptr;
    }
    b->map_ = map;
    b->bytes_ = bytes;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  b->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, static_cast<std::int32_t>(stride),
                                         WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps what it needs of both: the pool's memory and the compositor's copy
  // of the file.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer_, &kListener, b.get());
  return b;
}

ShmBuffer::~ShmBuffer() {
  // Destroying a buffer the compositor still holds is allowed as long as its pixels
  // never change again: they are unmapped here, and the compositor's mapping stays.
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (map_ != nullptr) munmap(map_, bytes_);
}

void ShmBuffer::on_release(void* data, wl_buffer* /*buffer*/) { static_cast<ShmBuffer*>(data)->busy_ = false; }

}  // namespace device::window::wayland
