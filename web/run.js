// The program, WebAssembly for WASI, and what runs it in the page or as a
// command for node.  It imports only its standard input and output, as a
// pipe: no file to seek in, no terminal.
var PersonCard = { wasm: '@WASM@' };

// Compiled as soon as this has loaded, while the page gets ready; a run is
// told if it cannot be.
PersonCard.module = Promise.resolve().then(function () {
  var text = atob(PersonCard.wasm), bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++) {
    bytes[i] = text.charCodeAt(i);
  }
  return WebAssembly.compile(bytes);
});
PersonCard.module.catch(function () {});

// Runs the program: read(bytes) fills bytes from its input and says how
// many it gave, 0 at its end, or -1 while there is no more yet, which stops
// the run; write(bytes) takes what it writes.  Gives a promise of whether
// it ran to its end.
PersonCard.start = function (read, write) {
  var memory, stop = {};
  // Gives f each buffer of the I/O vector at iov, while f takes it whole.
  function each(iov, count, done, f) {
    var u32 = new Uint32Array(memory.buffer), n = 0, size = 0, got = 0;
    for (; count-- && got == size; iov += 8) {
      size = u32[iov / 4 + 1];
      n += got = f(new Uint8Array(memory.buffer, u32[iov / 4], size), n);
    }
    u32[done / 4] = n;
    return 0;
  }
  var wasi = {
    fd_read: function (fd, iov, count, done) {
      return each(iov, count, done, function (bytes, n) {
        var got = read(bytes);
        if (got < 0 && !n) {
          throw stop;
        }
        return Math.max(got, 0);
      });
    },
    fd_write: function (fd, iov, count, done) {
      return each(iov, count, done, function (bytes) {
        write(bytes.slice());
        return bytes.length;
      });
    },
    fd_seek: function () { return 70; }, // ESPIPE
    fd_fdstat_get: function () { return 8; }, // EBADF
    fd_close: function () { return 0; }
  };
  return PersonCard.module.then(function (module) {
    return WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi });
  }).then(function (instance) {
    memory = instance.exports.memory;
    try {
      instance.exports._start();
      return true;
    } catch (error) {
      if (error !== stop) {
        throw error;
      }
      return false;
    }
  });
};

// Run by node: the process's standard input and output as they come, so
// that any length of input takes no more memory; input left non-blocking
// by another program is waited for.  A reader that goes away must not
// change the exit status.
if (typeof process == 'object' && typeof require == 'function' && require.main === module) {
  var fs = require('fs'), pause = new Int32Array(new SharedArrayBuffer(4));
  PersonCard.start(function (bytes) {
    for (;;) {
      try {
        return fs.readSync(0, bytes);
      } catch (error) {
        if (error.code != 'EAGAIN') {
          return 0; // closed
        }
        Atomics.wait(pause, 0, 0, 10);
      }
    }
  }, function (bytes) {
    try {
      fs.writeSync(1, bytes);
    } catch (error) {
    }
  });
}
