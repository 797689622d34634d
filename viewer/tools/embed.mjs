// Writes a C++ source that defines the table of the built web interface: every file of the
// build folder, sorted by name, as a byte array. The output is replaced only when its text
// changes, so that an unchanged build compiles nothing again.
//   node embed.mjs <dist folder> <output .cpp>
import { readdirSync, readFileSync, writeFileSync, renameSync, existsSync, statSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const [dist, out] = process.argv.slice(2);
if (!dist || !out) {
  console.error('usage: embed.mjs <dist> <out.cpp>');
  process.exit(2);
}

const files = [];
const stack = [dist];
while (stack.length) {
  const dir = stack.pop();
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) stack.push(path);
    else files.push({ name: relative(dist, path).split(sep).join('/'), path });
  }
}
// Byte order of the names, as the server's lookup expects.
files.sort((a, b) => Buffer.compare(Buffer.from(a.name), Buffer.from(b.name)));
if (!files.some((f) => f.name === 'index.html')) {
  console.error(`embed.mjs: no index.html in ${dist}`);
  process.exit(1);
}

const quote = (s) => JSON.stringify(s);
const parts = [
  '// Generated from the build of viewer/: do not edit.',
  '#include "surface/serve/assets.hpp"',
  '',
  'namespace tiravelon::serve {',
  'namespace {',
];
files.forEach((f, i) => {
  const bytes = readFileSync(f.path);
  const lines = [];
  for (let at = 0; at < bytes.length; at += 32) lines.push(Array.from(bytes.subarray(at, at + 32)).join(','));
  parts.push(`constexpr unsigned char F${i}[] = {`, `${lines.join(',\n')}${bytes.length ? ',' : ''}0};`);
});
parts.push('const EmbeddedFile FILES[] = {');
files.forEach((f, i) => {
  const size = readFileSync(f.path).length;
  parts.push(`    {${quote(f.name)}, std::string_view(reinterpret_cast<const char*>(F${i}), ${size})},`);
});
parts.push('};', '}  // namespace', '', 'std::span<const EmbeddedFile> embedded_files() { return FILES; }', '', '}  // namespace tiravelon::serve', '');
const text = parts.join('\n');
if (existsSync(out) && readFileSync(out, 'utf8') === text) process.exit(0);
writeFileSync(`${out}.tmp`, text);
renameSync(`${out}.tmp`, out);
