#!/usr/bin/env node
// Packs scripts into one file, in the order given: the page library ships as one script, so a
// page loads it with one request and one element. Arguments: the packed file, then the scripts.
// An argument NAME@package.json says which version of the library NAME (a global) was installed,
// for a library that does not say it itself (NAME.version), so the pages can check it.
'use strict';

const fs = require('fs');
const path = require('path');

function part(arg) {
  const stamp = /^(\w+)@(.+package\.json)$/.exec(arg);
  if (stamp) {
    const version = JSON.parse(fs.readFileSync(stamp[2], 'utf8')).version;
    const name = `window.${stamp[1]}`;
    return `// the version of ${stamp[1]} installed\nif (${name} && ${name}.version === undefined) ${name}.version = ${JSON.stringify(version)};\n`;
  }
  // Each script ends its last line, so no statement runs into the next file's first one.
  const code = fs.readFileSync(arg, 'utf8');
  return `// ${path.basename(arg)}\n${code.endsWith('\n') ? code : code + '\n'}`;
}

function main(args) {
  if (args.length < 2) {
    console.error('usage: pack-scripts.js OUT SCRIPT|NAME@package.json...');
    return 2;
  }
  const [out, ...parts] = args;
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, parts.map(part).join(''));
  return 0;
}

process.exitCode = main(process.argv.slice(2));
