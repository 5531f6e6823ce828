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
  },
  // The pages' statements run on SQLite or on the server: what only one engine writes comes from
  // the library's helpers (MK.sql, mk/core/sql.js), never from a page's own text.
  overrides: [{
    files: ['web/js/*.js'],
    rules: {
      'no-restricted-syntax': ['error', {
        selector: "Literal[value=/strftime\\(|julianday\\(|unixepoch\\(|group_concat\\(|\\btotal\\(|'weekday |sqlite_master|ifnull\\(/]",
        message: 'Write what only one engine takes through MK.sql (mk/core/sql.js).'
      }]
    }
  }]
};
