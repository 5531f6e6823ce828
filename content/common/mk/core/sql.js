/* Marlek Analytics report pages: statement text.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  // The bridge has no bound parameters. Values typed by the user or taken from answers go into
  // statement text only through these: a string literal with single quotes doubled, and a LIKE
  // pattern whose wildcards are escaped (used with ESCAPE '\').
  MK.sql = {
    str: function (v) {
      return "'" + String(v === null || v === undefined ? '' : v).replace(/'/g, "''") + "'";
    },
    likeContains: function (v) {
      var escaped = String(v).replace(/[\\%_]/g, function (c) { return '\\' + c; });
      return MK.sql.str('%' + escaped + '%') + " escape '\\'";
    },
    list: function (values) {
      return values.map(MK.sql.str).join(', ');
    }
  };
})(window);
