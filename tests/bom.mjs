// Usage: node tests/bom.mjs dist/person-card-VERSION.cdx.json
//
// The bill of materials is valid CycloneDX 1.6; it hashes each file as
// SHA256SUMS does (but the buildinfo); each program is made of what its
// build recorded (build/contents/FILE); and each Debian package is named at
// the version that dpkg has installed, built from the source package named
// (itself, or as its Built-Using says).
import { Validation } from '@cyclonedx/cyclonedx-library';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';

const text = readFileSync(process.argv[2], 'utf8'), bom = JSON.parse(text);
const errors = await new Validation.JsonStrictValidator('1.6').validate(text);
if (errors) throw new Error(JSON.stringify(errors));
const sums = readFileSync('dist/SHA256SUMS', 'utf8').trim().split('\n').filter((l) => !/\.(cdx\.json|buildinfo)$/.test(l));
const files = bom.components.filter((c) => c.type == 'file');
if (files.map((c) => `${c.hashes[0].content}  ${c.name}`).join('\n') != sums.join('\n')) throw new Error('not SHA256SUMS');
const uses = (ref) => bom.dependencies.find((d) => d.ref == ref).dependsOn.join();
for (const { name } of files.filter((c) => existsSync('build/contents/' + c.name))) {
  const record = [...new Set(readFileSync('build/contents/' + name, 'utf8').trim().split('\n').map((l) => l.split(' '))
    .map(([link, , , src, v]) => `pkg:deb/debian/${src}@${encodeURIComponent(v)}?arch=source#${link}`))].sort();
  if (uses(name + '#program') != record.join()) throw new Error(`${name}: ${uses(name + '#program')}, not ${record}`);
}
for (const library of bom.components.filter((c) => c.type == 'library')) {
  for (const { value } of library.properties.filter((p) => p.name == 'person-card:debian-package')) {
    const [, name, version, arch] = value.match(/^pkg:deb\/debian\/([^@]+)@([^?]+)(?:\?arch=(.+))?$/);
    const [installed, source, built] = execFileSync('dpkg-query', ['-W', '-f=${Version}\t${source:Package} ${source:Version}\t${Built-Using}',
      arch ? `${name}:${arch}` : name], { encoding: 'utf8' }).split('\t');
    const from = [source, ...built.split(', ').map((b) => b.replace(/ \(= (.*)\)$/, ' $1'))];
    if (installed != decodeURIComponent(version) || !from.includes(`${library.name} ${library.version}`))
      throw new Error(`${library['bom-ref']}: ${value}, but dpkg has ${installed} from ${from}`);
  }
}
