// Rewrites PNG files in place with oxipng's WebAssembly build (npm @jsquash/oxipng), for the
// optimiser benchmark: losslessly, with optimiseAlpha and interlacing off, so the colours
// under alpha 0 stay as they are.
//   node scripts/oxipng-wasm.mjs PREFIX LEVEL FILE...
//     PREFIX  the folder npm installed @jsquash/oxipng under (npm install --prefix PREFIX)
//     LEVEL   oxipng's level, 0-6 (6 is -o max)
import { readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [prefix, level, ...files] = process.argv.slice(2);
const codecDir = path.join(prefix, 'node_modules', '@jsquash', 'oxipng', 'codec', 'pkg');
const codec = await import(pathToFileURL(path.join(codecDir, 'squoosh_oxipng.js')).href);
await codec.default(await readFile(path.join(codecDir, 'squoosh_oxipng_bg.wasm')));
const interlace = false;
const optimiseAlpha = false;
for (const file of files) {
    const input = new Uint8Array(await readFile(file));
    await writeFile(file, codec.optimise(input, Number(level), interlace, optimiseAlpha));
}
