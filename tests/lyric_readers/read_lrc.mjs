// Reads an LRC file with the published parser and prints what it found as JSON: the tags, and
// each timed line with its start and, for Enhanced LRC, its words' starts, in milliseconds.
// Usage: node read_lrc.mjs plain|enhanced FILE
import { readFileSync } from 'node:fs';
import { parse, parseEnhanced, LineType } from 'clrc';

const [mode, file] = process.argv.slice(2);
if (!file || (mode !== 'plain' && mode !== 'enhanced')) {
  console.error('usage: node read_lrc.mjs plain|enhanced FILE');
  process.exit(2);
}
const parsed = (mode === 'enhanced' ? parseEnhanced : parse)(readFileSync(file, 'utf8'));
const out = { tags: {}, lines: [], invalid: [] };
for (const line of parsed) {
  if (line.type === LineType.METADATA) out.tags[line.key] = line.value;
  else if (line.type === LineType.INVALID) {
    if (line.raw.trim() !== '') out.invalid.push(line.raw);
  } else {
    const words = (line.words ?? []).map((w) => ({ ms: w.startMillisecond, text: w.content }));
    out.lines.push({ ms: line.startMillisecond, text: line.content, words });
  }
}
console.log(JSON.stringify(out));
