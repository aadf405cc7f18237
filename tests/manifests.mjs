// Usage: node tests/manifests.mjs MANIFEST...
//
// Each winget manifest (.yaml) or Scoop manifest (.json) passes its schema.
import Ajv from 'ajv';
import formats from 'ajv-formats';
import { readFileSync } from 'node:fs';
import yaml from 'js-yaml';

const ajv = formats(new Ajv({ strict: false, allErrors: true })).addFormat('long', /^-?\d+$/);
let failed = 0;
for (const file of process.argv.slice(2)) {
  const manifest = yaml.load(readFileSync(file, 'utf8')), type = manifest.ManifestType;
  const schema = type ? `winget/manifest.${type}.1.10.0.json` : 'scoop/schema.json';
  const valid = ajv.compile(JSON.parse(readFileSync(new URL(`schemas/${schema}`, import.meta.url), 'utf8')));
  if (!valid(manifest)) console.log(`${file}: ${ajv.errorsText(valid.errors)}`), failed = 1;
}
process.exit(failed);
