/* Marlek Analytics report pages: numbers, dates and texts as the page's language writes them, and
 * the text columns of answers decoded.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var lang = MK.lang;


  // Grouping and decimals by hand: the engine's Intl ignores the digit options.
  var seps = lang === 'ru' ? { group: '\u00a0', decimal: ',' } : { group: ',', decimal: '.' };
  function formatNumber(v, digits) {
    var n = Number(v) || 0;
    var parts = Math.abs(n).toFixed(digits).split('.');
    var text = parts[0].replace(/\B(?=(\d{3})+(?!\d))/g, seps.group) + (digits ? seps.decimal + parts[1] : '');
    return (n < 0 && Number(parts.join('')) !== 0 ? '\u2212' : '') + text;
  }

  // A date as the locale writes it with the options of toLocaleString. Building a formatter costs
  // the engine about a millisecond and using one a few microseconds, so pages that write hundreds
  // of dates keep one formatter per set of options.
  var dateFormats = MK.cache();
  MK.dateText = function (date, opts) {
    return dateFormats.get(JSON.stringify(opts), function () { return new Intl.DateTimeFormat(MK.locale, opts); }).format(date);
  };

  // The texts of days: a redraw writes the same days again (labels, tooltips, table cells), so
  // each day's text is made once per form.
  var DATE = { day: 'numeric', month: 'short' };
  var DATE_YEAR = { day: 'numeric', month: 'short', year: 'numeric' };
  var DAY_FORMS = [DATE, DATE_YEAR];
  var dayTexts = MK.cache();
  function dayText(iso, opts) {
    return dayTexts.get(DAY_FORMS.indexOf(opts) + '|' + iso, function () {
      var d = MK.parseDate(iso);
      return d ? MK.dateText(d, opts) : iso || '';
    });
  }

  MK.fmt = {
    // Also used as a table formatter, which passes the row as a second argument.
    num: function (v, digits) { return formatNumber(v, typeof digits === 'number' ? digits : 0); },
    money: function (v) { return formatNumber(v, 2); },
    // Large sums on axes and small cells: 1.2M / 1,2 млн.
    compact: function (v) {
      var n = Number(v) || 0, a = Math.abs(n);
      var units = lang === 'ru' ? ['\u00a0млрд', '\u00a0млн', '\u00a0тыс.'] : ['B', 'M', 'K'];
      if (a >= 1e9) return formatNumber(n / 1e9, 1) + units[0];
      if (a >= 1e6) return formatNumber(n / 1e6, 1) + units[1];
      if (a >= 1e4) return formatNumber(n / 1e3, 0) + units[2];
      return formatNumber(n, a < 100 && n % 1 ? 2 : 0);
    },
    // Thousands without a unit, for dense grids that say so in their caption.
    thousands: function (v) {
      var k = (Number(v) || 0) / 1000;
      return formatNumber(k, Math.abs(k) < 10 ? 1 : 0);
    },
    pct: function (v, digits) {
      return formatNumber((Number(v) || 0) * 100, digits === undefined ? 1 : digits) + '%';
    },
    // 'yyyy-MM-dd' → short local date.
    date: function (iso, withYear) {
      return dayText(iso, withYear !== false ? DATE_YEAR : DATE);
    },
    weekday: function (n, long) {
      // 2017-01-01 was a Sunday: weekday numbers follow strftime('%w').
      var d = new Date(2017, 0, 1 + Number(n));
      return MK.dateText(d, { weekday: long ? 'long' : 'short' });
    },
    hour: function (h) {
      var n = Number(h);
      return (n < 10 ? '0' : '') + n + ':00';
    },
    hourRange: function (h) {
      var n = Number(h);
      return MK.fmt.hour(n) + '–' + MK.fmt.hour((n + 1) % 24);
    }
  };

  // 'yyyy-MM-dd' twice → "Mar 2 – Apr 5, 2026" (the year once when both share it).
  MK.fmt.dateRange = function (from, to) {
    if (from === to) return MK.fmt.date(from);
    var sameYear = String(from).slice(0, 4) === String(to).slice(0, 4);
    return MK.fmt.date(from, !sameYear) + ' – ' + MK.fmt.date(to);
  };

  MK.parseDate = function (iso) {
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(iso || '');
    return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
  };

  // The bridge hands text columns over as strings whose characters are the bytes of UTF-8.
  // Answers repeat their texts (a store's or a cashier's name on every row): each is decoded once
  // (a few tens of thousands at most, then they start again).
  var HIGH_BYTES = /[\x80-\xff]/;
  var decoded = MK.cache({ limit: 20000 });
  MK.utf8 = function (s) {
    if (typeof s !== 'string' || !HIGH_BYTES.test(s)) return s;
    return decoded.get(s, function () {
      try {
        return decodeURIComponent(escape(s));
      } catch (e) {
        return s;
      }
    });
  };

  // Rows with every text column decoded; one-column results become one-element rows, so
  // renderers always index columns.
  MK.decodeRows = function (rows) {
    var out = [];
    for (var i = 0; rows && i < rows.length; i++) {
      var row = rows[i];
      if (!Array.isArray(row)) {
        out.push([MK.utf8(row)]);
        continue;
      }
      var values = new Array(row.length);
      for (var j = 0; j < row.length; j++) values[j] = MK.utf8(row[j]);
      out.push(values);
    }
    return out;
  };

  MK.html = function (s) {
    return String(s === null || s === undefined ? '' : s).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  };
})(window);
