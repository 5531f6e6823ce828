/* Marlek Analytics report pages: the calendar and time grouping.
 *
 * The session's calendar may span anything from a few days to decades (one stray receipt dated
 * 1970 is enough). Charts over time therefore group days into weeks, months or years so that they
 * never draw more than a bounded number of points, and statements group in SQL by the same
 * bucket, so their answers are as small as the chart.
 *
 *   MK.calendar()                 {first, last, days} of the session's calendar, or null
 *   MK.time.grain(first, last)    {unit: 'day'|'week'|'month'|'year', step, count}: the finest
 *                                 unit that gives at most MK.time.maxPoints buckets (years are
 *                                 taken step at a time beyond that)
 *   MK.time.expr(unit[, dialect]) SQL expression of a row's bucket (over doc_dt_date), in the
 *                                 session's dialect (or one of MK.sql.dialects)
 *   MK.time.keyOf(grain, iso)     the bucket key of a day
 *   MK.time.dayNumber(iso), fromDayNumber(n)  a day as a number (days since 1970-01-01) and back
 *   MK.time.nextStart(grain, n)   the day number of the first day of the bucket after day n's
 *   MK.time.keys(grain, first, last)  every bucket key from first to last, in order
 *   MK.time.range(grain, key)     [first day, last day] of a bucket
 *   MK.time.label(grain, key, long)   the bucket's label
 *   MK.time.dims                  the dimension keys of time ('day', 'week', 'month', 'year')
 *   MK.time.dayPasses(ignore)     day -> whether the filters in force on the period, weekdays and
 *                                 time slots (and on the time dimensions not in ignore) let it through
 *   MK.time.passingDays(first, last)  how many days of that range every date filter lets through
 *   MK.time.chosenKeys(grain)     {key: true} for the buckets that the time dimensions' filters
 *                                 choose (work bounded by the filters, not by the calendar)
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var DAY_MS = 86400000;

  MK.texts({
    dimWeek: ['Week', 'Неделя'],
    dimMonth: ['Month', 'Месяц'],
    dimYear: ['Year', 'Год'],
    weekOf: ['week of {0}', 'неделя с {0}'],
    daysCount: ['{0} days', '{0} дн.']
  });

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function year4(n) { return ('000' + n).slice(-4); }

  // Days as UTC midnights, so differences are whole days whatever the clock changes. Days are
  // walked as these numbers: the text of the day after 9999-12-31 would sort before it.
  function dayNumber(text) {
    var m = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
    return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) / DAY_MS : NaN;
  }

  // The day column holds four-digit years: a day beyond them is written as the last one there is.
  var LAST_DAY = dayNumber('9999-12-31');
  function fromDayNumber(n) {
    var d = new Date(Math.min(n, LAST_DAY) * DAY_MS);
    return year4(d.getUTCFullYear()) + '-' + pad(d.getUTCMonth() + 1) + '-' + pad(d.getUTCDate());
  }

  function utcDay(y, m, d) {
    var t = new Date(0);
    t.setUTCFullYear(y, m, d);
    return t.getTime() / DAY_MS;
  }

  // 0 = Sunday, as strftime('%w').
  function weekdayOf(n) {
    return ((n % 7) + 11) % 7;
  }

  function weekday(text) {
    return weekdayOf(dayNumber(text));
  }

  function monday(text) {
    return fromDayNumber(dayNumber(text) - (weekday(text) + 6) % 7);
  }

  // The first day of the bucket after the one that holds day n, as day numbers.
  function nextStart(grain, n) {
    var d = new Date(n * DAY_MS), y = d.getUTCFullYear();
    switch (grain.unit) {
      case 'day': return n + 1;
      case 'week': return n - (weekdayOf(n) + 6) % 7 + 7;
      case 'month': return utcDay(y, d.getUTCMonth() + 1, 1);
      default: return utcDay(Math.floor(y / grain.step) * grain.step + grain.step, 0, 1);
    }
  }

  // Each bucket from the one that holds day a to the one that holds day b (day numbers), as fn(key).
  function eachBucket(grain, a, b, fn) {
    for (var n = a; n <= b; n = nextStart(grain, n)) {
      if (fn(MK.time.keyOf(grain, fromDayNumber(n))) === false) return;
    }
  }

  var madeKeys = MK.cache({ limit: 500 });

  MK.time = {
    maxPoints: 120,
    dims: ['day', 'week', 'month', 'year'],
    dayNumber: dayNumber,
    fromDayNumber: fromDayNumber,
    weekday: weekday,
    nextStart: nextStart,

    grain: function (first, last, maxPoints) {
      var max = maxPoints || MK.time.maxPoints;
      var days = dayNumber(last) - dayNumber(first) + 1;
      var weeks = (dayNumber(monday(last)) - dayNumber(monday(first))) / 7 + 1;
      var y1 = Number(first.slice(0, 4)), y2 = Number(last.slice(0, 4));
      var months = (y2 - y1) * 12 + Number(last.slice(5, 7)) - Number(first.slice(5, 7)) + 1;
      var years = y2 - y1 + 1;
      if (days <= max) return { unit: 'day', step: 1, count: days };
      if (weeks <= max) return { unit: 'week', step: 1, count: weeks };
      if (months <= max) return { unit: 'month', step: 1, count: months };
      var step = Math.ceil(years / max);
      return { unit: 'year', step: step, count: Math.floor(y2 / step) - Math.floor(y1 / step) + 1 };
    },

    // The bucket of a day, in the session's dialect or the one given.
    expr: function (unit, dialect) {
      return {
        day: 'doc_dt_date',
        week: (dialect || MK.sql).week('doc_dt_date'),
        month: 'substr(doc_dt_date, 1, 7)',
        year: 'substr(doc_dt_date, 1, 4)'
      }[unit];
    },

    keyOf: function (grain, day) {
      switch (grain.unit) {
        case 'day': return day.slice(0, 10);
        case 'week': return monday(day);
        case 'month': return day.slice(0, 7);
        default: return year4(Math.floor(Number(day.slice(0, 4)) / grain.step) * grain.step);
      }
    },

    range: function (grain, key) {
      switch (grain.unit) {
        case 'day': return [key, key];
        case 'week': return [key, fromDayNumber(dayNumber(key) + 6)];
        case 'month': {
          var y = Number(key.slice(0, 4)), m = Number(key.slice(5, 7));
          return [key + '-01', key + '-' + pad(new Date(y, m, 0).getDate())];
        }
        default: return [key + '-01-01', year4(Number(key) + grain.step - 1) + '-12-31'];
      }
    },

    // The key after key.
    next: function (grain, key) {
      return MK.time.keyOf(grain, fromDayNumber(nextStart(grain, dayNumber(MK.time.range(grain, key)[0]))));
    },

    // The keys from first to last, one past grain.count at most. A redraw asks for the same ones
    // again (the chart, its tool bar, the step): they are made once (a few hundred sets at most,
    // then they start again).
    keys: function (grain, first, last) {
      var id = [grain.unit, grain.step, grain.count, first, last].join('|');
      return madeKeys.get(id, function () {
        var out = [];
        eachBucket(grain, dayNumber(first), dayNumber(last), function (k) {
          out.push(k);
          return out.length <= grain.count;
        });
        return out;
      }).slice();
    },

    label: function (grain, key, long) {
      switch (grain.unit) {
        case 'day': return MK.fmt.date(key, !!long);
        case 'week': return long ? MK.t('weekOf', MK.fmt.date(key)) : MK.fmt.date(key, false);
        case 'month': {
          var d = MK.parseDate(key + '-01');
          return MK.dateText(d, { month: long ? 'long' : 'short', year: 'numeric' });
        }
        default: return grain.step > 1 ? key + '–' + (Number(key) + grain.step - 1) : key;
      }
    },

    // The values of the year dimension a bucket of years stands for.
    years: function (grain, key) {
      var out = [];
      for (var y = Number(key); y < Number(key) + grain.step; y++) out.push(String(y));
      return out;
    },

    // A day passes when every filter on a weekday, a time slot or a time dimension (except those
    // in ignore) accepts it. Hour filters never exclude a whole day.
    dayPasses: function (ignore) {
      var tests = [];
      Object.keys(MK.dims).forEach(function (key) {
        var d = MK.dims[key];
        if (!d.dayTest || (ignore || []).indexOf(key) >= 0) return;
        var values = MK.values(key);
        if (values.length) tests.push(function (day) { return d.dayTest(values, day); });
      });
      return function (day) { return tests.every(function (t) { return t(day); }); };
    },

    // How many days from first to last pass the weekday and time-slot filters (the only ones
    // that cut whole days out of every week), counted without walking the calendar.
    weekdayDays: function (first, last) {
      var allowed = [0, 1, 2, 3, 4, 5, 6].filter(function (wd) {
        var sample = fromDayNumber(3 + wd); // 1970-01-04 was a Sunday
        return MK.dims.weekday.dayTest(MK.values('weekday'), sample) && MK.dims.slot.dayTest(MK.values('slot'), sample);
      });
      var a = dayNumber(first), b = dayNumber(last);
      var total = b - a + 1, full = Math.floor(total / 7), count = full * allowed.length;
      for (var n = a + full * 7; n <= b; n++) {
        if (allowed.indexOf(weekday(fromDayNumber(n))) >= 0) count++;
      }
      return count;
    },

    // Days of the ranges the time dimensions' filters choose, clipped to first..last; null when
    // none of them is filtered.
    chosenDays: function (first, last) {
      var picked = MK.time.dims.filter(function (key) { return MK.values(key).length > 0; });
      if (!picked.length) return null;
      var a = dayNumber(first), b = dayNumber(last), seen = {}, out = [];
      MK.values(picked[0]).forEach(function (v) {
        var r = MK.time.range({ unit: picked[0], step: 1 }, v);
        for (var n = Math.max(a, dayNumber(r[0])); n <= Math.min(b, dayNumber(r[1])); n++) {
          if (!seen[n]) out.push(fromDayNumber(n));
          seen[n] = true;
        }
      });
      return out;
    },

    passingDays: function (first, last) {
      var period = MK.values('period');
      if (period.length === 2) {
        if (period[0] > first) first = period[0];
        if (period[1] < last) last = period[1];
        if (first > last) return 0;
      }
      var days = MK.time.chosenDays(first, last);
      if (!days) return MK.time.weekdayDays(first, last);
      return days.filter(MK.time.dayPasses([])).length;
    },

    chosenKeys: function (grain) {
      var chosen = {};
      MK.time.dims.forEach(function (key) {
        MK.values(key).forEach(function (v) {
          var r = MK.time.range({ unit: key, step: 1 }, v);
          eachBucket(grain, dayNumber(r[0]), dayNumber(r[1]), function (k) { chosen[k] = true; });
        });
      });
      return chosen;
    },

    sqlByBucket: function (unit) {
      // Only buckets with sales come back; the pages fill the rest from the calendar.
      var expr = MK.time.expr(unit);
      return 'select ' + expr + ' as bucket, {m:rev} as v_n_rev, {m:docs} as v_n_docs, ' +
        'count(distinct doc_dt_date) as v_n_days from {from} where ({page}) group by bucket order by bucket';
    }
  };

  var span = MK.cache({ until: ['import'] });
  MK.calendar = function () {
    return span.get('calendar', function () {
      var r = MK.runSync('select min(cld_dt_date), max(cld_dt_date), count(*) as v_n_days from Calendar')[0] || [];
      return r[0] ? { first: r[0], last: r[1], days: r[2] } : null;
    });
  };

  // The session's data period as text: first day – last day.
  MK.dataPeriod = function () {
    var c = MK.calendar();
    return c ? MK.fmt.date(c.first) + ' – ' + MK.fmt.date(c.last) + ' (' + MK.t('daysCount', MK.fmt.num(c.days)) + ')' : '';
  };

  function within(values, grain, day) {
    return values.indexOf(MK.time.keyOf(grain, day)) >= 0;
  }

  var DAY = { unit: 'day', step: 1 }, WEEK = { unit: 'week', step: 1 }, MONTH = { unit: 'month', step: 1 },
    YEAR = { unit: 'year', step: 1 };

  MK.dims.day.dayTest = function (values, day) { return within(values, DAY, day); };
  if (MK.dims.period) {
    MK.dims.period.dayTest = function (values, day) {
      return values.length !== 2 || (day >= values[0] && day <= values[1]);
    };
  }
  MK.dims.weekday.dayTest = function (values, day) {
    return !values.length || values.indexOf(String(weekday(day))) >= 0;
  };
  MK.dims.slot.dayTest = function (values, day) {
    var wd = String(weekday(day)) + '-';
    return !values.length || values.some(function (v) { return v.indexOf(wd) === 0; });
  };

  function timeDim(title, grain) {
    return {
      stmt: MK.time.expr(grain.unit, MK.sql.dialects.sqlite), title: title,
      labels: function (values) { return values.map(function (v) { return MK.time.label(grain, v, true); }); },
      dayTest: function (values, day) { return within(values, grain, day); }
    };
  }
  MK.dims.week = timeDim('dimWeek', WEEK);
  MK.dims.month = timeDim('dimMonth', MONTH);
  MK.dims.year = timeDim('dimYear', YEAR);
  MK.dimOrder.splice(MK.dimOrder.indexOf('day'), 0, 'year', 'month', 'week');
})(window);
