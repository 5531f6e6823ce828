#!/usr/bin/env node
// Parses every shipped script at the level of the program's web engine (about Safari 10, taken
// as ECMAScript 2016) and rejects the library calls that engine lacks, and page texts whose key
// is defined twice with different texts. Arguments: files or folders; .js files are parsed
// whole, .html files by their inline scripts.
'use strict';

const fs = require('fs');
const path = require('path');
const acorn = require('acorn');
const walk = require('acorn-walk');

const ECMA_VERSION = 2016;
const MISSING_STATICS = { Object: ['entries', 'values', 'getOwnPropertyDescriptors', 'fromEntries'] };
const MISSING_GLOBALS = ['fetch'];

function files(target) {
  const stat = fs.statSync(target);
  if (!stat.isDirectory()) return [target];
  return fs.readdirSync(target).sort().reduce((all, name) => all.concat(files(path.join(target, name))), []);
}

function inlineScripts(html) {
  const found = [];
  const re = /<script\b([^>]*)>([\s\S]*?)<\/script>/gi;
  let m;
  while ((m = re.exec(html))) {
    if (!/\bsrc\s*=/.test(m[1]) && m[2].trim()) {
      found.push({ code: m[2], line: html.slice(0, m.index).split('\n').length - 1 });
    }
  }
  return found;
}

// Every page text key with its texts and where it was defined (MK.texts({key: ['en', 'ru']})): the
// texts share one dictionary per page, so a key must mean one thing everywhere.
const texts = new Map();

function noteTexts(node, where, lineOffset, problems) {
  const callee = node.callee;
  const isTexts = callee.type === 'MemberExpression' && !callee.computed && callee.object.type === 'Identifier' &&
    callee.object.name === 'MK' && callee.property.name === 'texts';
  const table = node.arguments[0];
  if (!isTexts || !table || table.type !== 'ObjectExpression') return;
  table.properties.forEach((prop) => {
    const key = prop.key.type === 'Identifier' ? prop.key.name : String(prop.key.value);
    const value = JSON.stringify(prop.value.type === 'ArrayExpression'
      ? prop.value.elements.map((e) => (e && e.type === 'Literal' ? e.value : null)) : null);
    const here = `${where}:${prop.loc.start.line + lineOffset}`;
    const earlier = texts.get(key);
    if (earlier && earlier.value !== value) {
      problems.push(`${here}: text ${key} is already defined with other texts at ${earlier.where}`);
    } else if (!earlier) {
      texts.set(key, { value, where: here });
    }
  });
}

function check(code, where, lineOffset, problems) {
  let ast;
  try {
    ast = acorn.parse(code, { ecmaVersion: ECMA_VERSION, sourceType: 'script', locations: true });
  } catch (e) {
    const line = e.loc ? e.loc.line + lineOffset : '?';
    problems.push(`${where}:${line}: not valid at ECMAScript ${ECMA_VERSION}: ${e.message}`);
    return;
  }
  walk.simple(ast, {
    MemberExpression(node) {
      const names = node.object.type === 'Identifier' && MISSING_STATICS[node.object.name];
      const prop = !node.computed && node.property.name;
      if (names && names.includes(prop)) {
        problems.push(`${where}:${node.loc.start.line + lineOffset}: ${node.object.name}.${prop} is missing in the engine`);
      }
    },
    CallExpression(node) {
      noteTexts(node, where, lineOffset, problems);
      if (node.callee.type === 'Identifier' && MISSING_GLOBALS.includes(node.callee.name)) {
        problems.push(`${where}:${node.loc.start.line + lineOffset}: ${node.callee.name}() is missing in the engine`);
      }
    }
  });
}

function main(targets) {
  if (!targets.length) {
    console.error('usage: check-scripts.js FILE_OR_DIR...');
    return 2;
  }
  const problems = [];
  let count = 0;
  targets.forEach((target) => files(target).forEach((file) => {
    if (file.endsWith('.js')) {
      check(fs.readFileSync(file, 'utf8'), file, 0, problems);
      count++;
    } else if (file.endsWith('.html')) {
      inlineScripts(fs.readFileSync(file, 'utf8')).forEach((s) => {
        check(s.code, file, s.line, problems);
        count++;
      });
    }
  }));
  problems.forEach((p) => console.error(p));
  if (problems.length) {
    console.error(`check-scripts: ${problems.length} problem(s) in ${count} script(s)`);
    return 1;
  }
  console.log(`check-scripts: ${count} script(s) run on the engine level (ECMAScript ${ECMA_VERSION})`);
  return 0;
}

process.exitCode = main(process.argv.slice(2));
