// The download page: above the list of every file, those for the system of
// the visitor, as the browser tells it (its client hints, where it has
// them, or its user agent); where it does not tell, the list is all.
'use strict';

// "windows NAME" or "linux MACHINE", as the page's list names the systems,
// "web" for a system with no file of its own, or '' where the browser
// does not say.
async function system() {
  const agent = navigator.userAgent, hints = navigator.userAgentData;
  let platform = '', arch = '', bits = '';
  if (hints) {
    platform = hints.platform;
    ({ architecture: arch = '', bitness: bits = '' } =
      await hints.getHighEntropyValues(['architecture', 'bitness']).catch(() => ({})));
  }
  if (/^(macOS|iOS|Android|Chrome OS|ChromeOS)$/.test(platform) || /iPhone|iPad|Android|CrOS|Macintosh/.test(agent))
    return 'web';
  if (platform == 'Windows' || /Windows/.test(agent)) {
    if (arch == 'arm' || /ARM64/i.test(agent)) return 'windows ARM64';
    if (arch == 'x86') return bits == '32' ? 'windows x86' : 'windows x64';
    return /Win64|WOW64/.test(agent) ? 'windows x64' : 'windows x86';
  }
  if (platform == 'Linux' || /Linux/.test(agent)) {
    const machine = { x8664: 'x86_64', x8632: 'i686', arm64: 'aarch64', arm32: 'armv7l' }[arch + bits];
    const said = / Linux ([\w]+)/.exec(agent);
    return 'linux ' + (machine || (said ? said[1] : ''));
  }
  return '';
}

system().then((key) => {
  document.documentElement.dataset.system = key;
  const files = [...document.querySelectorAll(`#files + ul [data-for="${key}"]`)];
  const yours = document.getElementById('yours');
  if (!files.length) return;
  for (const file of files) yours.querySelector('ul').append(file.cloneNode(true));
  const packages = files.some((file) => /\.(deb|rpm)$/.test(file.firstChild.textContent));
  for (const p of yours.querySelectorAll('p[data-for]'))
    p.hidden = p.dataset.for != key.split(' ')[0] || (p.dataset.for == 'linux' && !packages);
  yours.hidden = false;
});
