/* Marlek Analytics report pages: statement text.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var bridge = global.yvDataBridge || null;

  function str(v) {
    return "'" + String(v === null || v === undefined ? '' : v).replace(/'/g, "''") + "'";
  }

  function likeContains(v) {
    var escaped = String(v).replace(/[\\%_]/g, function (c) { return '\\' + c; });
    return str('%' + escaped + '%') + " escape '\\'";
  }

  var UPPER = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';

  // What the engines of a session's data write differently: SQLite (the session database) or
  // PostgreSQL (the session's schema on a server, where the unquoted names of its tables are
  // folded to lower case). Everything else the pages write in a text both take. Days are yyyy-MM-dd
  // texts on both.
  var dialects = {
    sqlite: {
      // "0" for a Sunday to "6".
      weekday: function (day) { return "strftime('%w', " + day + ')'; },
      // The Monday on or before the day.
      week: function (day) { return 'date(' + day + ", '-6 days', 'weekday 1')"; },
      // A sum that is 0.0 over no rows.
      sumOrZero: function (x) { return 'total(' + x + ')'; },
      // The texts of a group joined by commas, in the order of the index its rows are read by
      // (SQLite's aggregates take no order of their own).
      joined: function (text) { return 'group_concat(' + text + ')'; },
      // Seconds since 1970 of a yyyy-MM-ddTHH:mm:ss text.
      seconds: function (time) { return 'unixepoch(' + time + ')'; },
      // The column holds the text, ASCII letters compared without regard to case.
      contains: function (column, text) { return column + ' like ' + likeContains(text); },
      // 1 when the session has the table (the column), otherwise 0.
      hasTable: function (table) {
        return "(select count(*) from sqlite_master where type = 'table' and name = " + str(table) + ')';
      },
      hasColumn: function (table, column) {
        return "(select count(*) from sqlite_master where type = 'table' and name = " + str(table) +
          ' and instr(sql, ' + str(column + ' ') + ') > 0)';
      }
    },
    postgresql: {
      weekday: function (day) { return 'cast(cast(extract(dow from cast(' + day + ' as date)) as integer) as text)'; },
      week: function (day) {
        var d = 'cast(' + day + ' as date)';
        return 'to_char(' + d + ' - cast(extract(isodow from ' + d + ") as integer) + 1, 'YYYY-MM-DD')";
      },
      sumOrZero: function (x) { return 'cast(coalesce(sum(' + x + '), 0) as double precision)'; },
      joined: function (text, order) {
        return 'string_agg(cast(' + text + " as text), ','" + (order ? ' order by ' + order : '') + ')';
      },
      seconds: function (time) { return 'floor(extract(epoch from cast(' + time + ' as timestamp)))'; },
      // The server's like heeds case: both sides with their ASCII letters in lower case.
      contains: function (column, text) {
        var lower = String(text).replace(/[A-Z]/g, function (c) { return c.toLowerCase(); });
        return 'translate(' + column + ", '" + UPPER + "', '" + UPPER.toLowerCase() + "') like " + likeContains(lower);
      },
      hasTable: function (table) {
        return '(select count(*) from information_schema.tables where table_schema = current_schema() and ' +
          'table_name = ' + str(table.toLowerCase()) + ')';
      },
      hasColumn: function (table, column) {
        return '(select count(*) from information_schema.columns where table_schema = current_schema() and ' +
          'table_name = ' + str(table.toLowerCase()) + ' and column_name = ' + str(column.toLowerCase()) + ')';
      }
    }
  };

  // The dialect of the session the bridge has open (SQLite without a bridge).
  function current() {
    var name = bridge && bridge.dialect;
    return Object.prototype.hasOwnProperty.call(dialects, name) ? dialects[name] : dialects.sqlite;
  }

  function inCurrent(name) {
    return function () { return current()[name].apply(null, arguments); };
  }

  // The bridge has no bound parameters. Values typed by the user or taken from answers go into
  // statement text only through these: a string literal with single quotes doubled, and a LIKE
  // pattern whose wildcards are escaped (used with ESCAPE '\').
  // The constructs of `dialects` are written through MK.sql too, in the session's dialect
  // (MK.sql.weekday(col) ...). The filters' column expressions are written in SQLite's form
  // (MK.sql.dialects.sqlite), which names them in the saved filters and views of every session:
  // the bridge weaves them in the session's dialect.
  MK.sql = {
    str: str,
    likeContains: likeContains,
    list: function (values) {
      return values.map(str).join(', ');
    },
    dialects: dialects,
    dialect: function () { return current() === dialects.postgresql ? 'postgresql' : 'sqlite'; }
  };
  Object.keys(dialects.sqlite).forEach(function (name) { MK.sql[name] = inCurrent(name); });
})(window);
