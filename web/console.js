// The page is the program's console. Whatever the program writes to standard output or
// standard error goes to the page as soon as it is written, byte for byte: emscripten's
// own console waits for a line break, but a prompt ends without one, and so does the
// farewell line.
mergeInto(LibraryManager.library, {
  fd_write__sig: 'iiiii',
  fd_write: function(fd, iov, iovcnt, pnum) {
    var num = 0;
    for (var i = 0; i < iovcnt; i++) {
      var ptr = HEAPU32[(iov + 8 * i) >> 2];
      var len = HEAPU32[(iov + 8 * i + 4) >> 2];
      if (len > 0) globalThis.orbifluxPage.write(fd, HEAPU8.slice(ptr, ptr + len));
      num += len;
    }
    HEAPU32[pnum >> 2] = num;
    return 0;
  },
});
