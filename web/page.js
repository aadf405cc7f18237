// The program's console: what it writes goes on the screen, and each line
// typed goes to its standard input, shown where a terminal would echo it.
var output = document.getElementById('output');
var line = document.getElementById('line');
var answer = document.getElementById('answer');
var end = document.getElementById('end');
var again = document.getElementById('again');
var over = document.getElementById('over');
var problem = document.getElementById('problem');
// Each time more is sent, the program runs again from the start over all
// that has been sent: it reads as any C program does, so it writes again
// what it wrote before, and only what follows is shown.  Where it would
// read beyond what has been sent, the run stops: the program waits for the
// user.  The runs, and the echoes between them, go one after another.
var input = [];    // what has been sent, as bytes, and null for its end
var shown = 0;     // bytes of the program's output on the screen
var lastLine = ''; // the program's last line so far
var decoder;
var runs = Promise.resolve();
var session = 0;   // "Start again" starts the next; runs left of one do nothing
var ended = false;
var running = false;
// What has been sent in this session, each line as typed and null for the
// end of the input, is kept in the tab's sessionStorage: a visit to the
// manual, or a reload, brings the page back afresh, and it then sends the
// same again, so that the session shows as it was and goes on.  A browser
// that keeps nothing (storage turned off) just starts again.
var sent = [];

function keep() {
  try {
    sessionStorage.setItem('person-card', JSON.stringify(sent));
  } catch (error) {
  }
}

function kept() {
  try {
    return JSON.parse(sessionStorage.getItem('person-card')) || [];
  } catch (error) {
    return [];
  }
}

// Does f in turn, while the session runs.
function later(f) {
  var mine = session;
  runs = runs.then(function () {
    if (mine == session && running) {
      return f();
    }
  });
}

// Shows what the program writes.  The box is named after the question:
// "Input your Age", say.
function show(bytes) {
  var text = decoder.decode(bytes, { stream: true });
  output.append(text);
  lastLine = (lastLine + text).split('\n').pop();
  if (lastLine.trim() != '') {
    answer.setAttribute('aria-label', lastLine.replace(/[\s:]+$/, '').trim());
  }
}

// Gives the program bytes of input, or null for its end.
function give(bytes) {
  input.push(bytes);
  step();
}

// Runs the program again, over all it has been given.
function step() {
  var given = input.slice();
  later(function () {
    var i = 0, at = 0, written = 0;
    return PersonCard.start(function (bytes) {
      for (var n = 0; n < bytes.length && given[i]; ) {
        var part = given[i].subarray(at, at + bytes.length - n);
        bytes.set(part, n);
        n += part.length;
        at += part.length;
        if (at == given[i].length) {
          i++, at = 0;
        }
      }
      return n || (i < given.length ? 0 : -1);
    }, function (bytes) {
      written += bytes.length;
      if (written > shown) {
        show(bytes.subarray(bytes.length - (written - shown)));
        shown = written;
      }
    }).then(function (done) {
      answer.scrollIntoView({ block: 'nearest' });
      if (done) {
        finish();
      }
    }, fail);
  });
}

// Sends text as typed, with Enter when newline is true.
function send(text, newline) {
  if (newline) {
    text += '\n';
  }
  answer.value = '';
  if (text != '') {
    sent.push(text);
    keep();
    later(function () {
      output.append(text);
    });
    give(new TextEncoder().encode(text));
  }
}

// Ends the input, after the line in the box, if any, without Enter.
function endInput() {
  if (answer.value != '') {
    send(answer.value, false);
  }
  if (!ended) {
    ended = true;
    line.hidden = end.hidden = true;
    sent.push(null);
    keep();
    give(null);
  }
}

// Ctrl+D: a line not yet sent goes without Enter, as at a terminal; on an
// empty line the input ends.
function controlD() {
  if (answer.value != '') {
    send(answer.value, false);
  } else {
    endInput();
  }
  answer.focus();
}

function say(text) {
  problem.textContent = text;
  problem.hidden = false;
}

// Once the program has ended, its report stays until "Start again" is
// chosen, as the page says: the focus goes to the log, not to the button,
// where Enter typed on after an early end would start it again.
function finish() {
  running = false;
  line.hidden = end.hidden = true;
  again.hidden = over.hidden = false;
  output.parentNode.focus();
}

// Says why the program could not start, or that it stopped on an error,
// in place of the words for an end; what it wrote stays.  A browser that
// refuses WebAssembly under the server's security policy names the policy
// in its error.
function fail(error) {
  if (!running) {
    return;
  }
  finish();
  over.hidden = true;
  if (/Content Security Policy|\bCSP\b/i.test(error)) {
    say('The web server\'s security policy does not let the browser run the ' +
      'program, which is WebAssembly. The server must send at least ' +
      '"Content-Security-Policy: default-src \'self\'; script-src \'self\' ' +
      '\'wasm-unsafe-eval\'".');
  } else if (typeof WebAssembly != 'object') {
    say('This browser runs no WebAssembly, which the program is: it may be ' +
      'turned off in its settings (as a strict security mode does).');
  } else {
    say('The program stopped on an error, and what it wrote is kept above. ' +
      '"Start again" runs it afresh. (The error: ' + error + ')');
  }
}

// Runs the program afresh, and sends it again what the list before holds.
function run(before) {
  session++;
  output.textContent = '';
  problem.hidden = over.hidden = true;
  input = [];
  shown = 0;
  lastLine = '';
  decoder = new TextDecoder();
  ended = false;
  sent = [];
  keep();
  running = true;
  line.hidden = end.hidden = false;
  again.hidden = true;
  answer.focus();
  step();
  before.forEach(function (text) {
    if (text == null) {
      endInput();
    } else {
      send(text, false);
    }
  });
}

line.addEventListener('submit', function (event) {
  event.preventDefault();
  send(answer.value, true);
});
// Ctrl+D wherever the focus is, not the browser's bookmark.
document.addEventListener('keydown', function (event) {
  if (!line.hidden && event.ctrlKey && !event.altKey && !event.metaKey &&
      event.key.toLowerCase() == 'd') {
    event.preventDefault();
    controlD();
  }
});
// Pasted lines are answered as if typed one by one; the last, without a
// line end after it, waits for Enter.
answer.addEventListener('paste', function (event) {
  var lines = event.clipboardData.getData('text').split(/\r\n|\r|\n/);
  if (lines.length > 1) {
    event.preventDefault();
    lines[0] = answer.value + lines[0];
    var last = lines.pop();
    lines.forEach(function (text) {
      send(text, true);
    });
    answer.value = last;
  }
});
end.addEventListener('click', endInput);
again.addEventListener('click', function () {
  run([]);
});
// A click or tap anywhere brings the typing back, unless it selected text.
document.addEventListener('click', function () {
  if (!line.hidden && getSelection().isCollapsed) {
    answer.focus();
  }
});
// Whatever goes wrong while the program runs stops it, and the page says so.
addEventListener('error', function (event) {
  if (running) {
    event.preventDefault();
    fail(event.error || event.message);
  }
});
addEventListener('unhandledrejection', function (event) {
  if (running) {
    event.preventDefault();
    fail(event.reason);
  }
});
// From a web server the page can be installed as an app, and the browser
// keeps its files for use offline, from when the page has loaded, not to
// slow its first prompt.  A page opened from the disk can have no service
// worker, and Chromium refuses to read its manifest (with an error on its
// console), so there it names none.
if (/^https?:$/.test(location.protocol)) {
  var manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.append(manifest);
  if ('serviceWorker' in navigator) {
    addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').catch(function () {});
    });
  }
}
// Without person-card.js the page's own message stays: where to open it.
if (typeof PersonCard == 'object') {
  run(kept());
}
