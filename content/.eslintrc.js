// Lint rules for the report pages' scripts at the web engine's level (about Safari 10, taken as
// ECMAScript 2016): plain scripts sharing the window, whose globals are the library's MK, the
// chart library, the program's bridge object and the hooks the program reads.
'use strict';

module.exports = {
  root: true,
  parserOptions: { ecmaVersion: 2016, sourceType: 'script' },
  env: { browser: true },
  globals: {
    MK: 'readonly',
    Chart: 'readonly',
    yvDataBridge: 'readonly',
    marlekReady: 'writable',
    marlekErrors: 'readonly',
    marlekPending: 'readonly',
    marlekStatements: 'readonly',
    marlekDrawAll: 'readonly'
  },
  extends: 'eslint:recommended',
  rules: {
    eqeqeq: ['error', 'smart'],
    'no-implicit-globals': 'error'
  }
};
