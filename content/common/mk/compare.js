/* Marlek Analytics report pages: key figures against the previous period and a year earlier.
 *
 * A widget that shows key figures takes MK.compare.parts as its parts: with a period in force
 * its statement also runs for each comparison period the data covers. MK.compare.show then writes
 * the change of each figure, as a value and a percentage with its sign, coloured by whether the
 * change is good news.
 */
(function (global) {
  'use strict';

  var MK = global.MK;

  MK.texts({
    cmpDaysBefore: ['vs the day before|vs the {0} days before',
      'к {0} предыдущему дню|к {0} предыдущим дням|к {0} предыдущим дням'],
    cmpWeekdays: ['vs the same weekdays a year earlier', 'к тем же дням недели год назад'],
    cmpAgainst: ['vs {0}', 'к {0}'],
    cmpQuarter: ['Q{0} {1}', '{0} кв. {1}'],
    cmpYearName: ['{0}', '{0} г.'],
    cmpWeek: ['week of {0}', 'неделе с {0}'],
    cmpNoData: ['no data', 'нет данных'],
    cmpNew: ['new', 'новое'],
    cmpChoose: ['Choose a period to compare it with the previous one and a year earlier.',
      'Выберите период, чтобы сравнить его с предыдущим и с тем же периодом год назад.'],
    cmpPoints: ['{0} pp', '{0} п.п.']
  });

  // What a comparison is compared with, by name: the unit ("vs Feb 2024"), the days of a unit to
  // date ("vs Nov 1 – Nov 9, 2024"), or a run of days.
  function labelOf(c) {
    if (!c.unit) return c.part === 'prev' ? MK.tn('cmpDaysBefore', c.days, MK.fmt.num(c.days)) : MK.t('cmpWeekdays');
    if (!c.whole) return MK.t('cmpAgainst', MK.fmt.dateRange(c.range.from, c.range.to));
    var y = c.key.slice(0, 4);
    var name = c.unit === 'year' ? MK.t('cmpYearName', y)
      : c.unit === 'quarter' ? MK.t('cmpQuarter', Math.floor((Number(c.key.slice(5, 7)) - 1) / 3) + 1, y)
        : c.unit === 'month' ? MK.time.label({ unit: 'month', step: 1 }, c.key.slice(0, 7), false)
          : MK.t('cmpWeek', MK.fmt.date(c.key));
    return MK.t('cmpAgainst', name);
  }

  // The comparisons of the period last asked for are kept: a redraw asks for them twice.
  var compared = MK.cache({ limit: 1, until: ['import'] });
  function comparisonsOf(r) {
    return compared.get(r.from + '|' + r.to + '|' + MK.t('cmpAgainst'), function () {
      var shape = MK.period.shape(r);
      return shape ? shape.list.map(function (c) { return { part: c.part, range: c.range, label: labelOf(c) }; }) : [];
    });
  }

  MK.compare = {
    // Statement parts of a key-figure widget: the period, and each comparison the data covers.
    parts: function () {
      var r = MK.period.current();
      var list = [{ part: 'main', overrides: [] }];
      if (!r) return list;
      comparisonsOf(r).forEach(function (c) {
        if (MK.period.covered(c.range)) list.push({ part: c.part, overrides: [MK.period.constraint(c.range)] });
      });
      return list;
    },

    // cards: [{id, value (number or null), format: change -> text, better: 'up' | 'down', points}];
    // of(rows) gives the cards' values for the answer of one part. Each card's lines are written
    // as one text, and only where they changed.
    show: function (cards, answers, of) {
      var r = MK.period.current();
      var values = {};
      Object.keys(answers || {}).forEach(function (part) { values[part] = of(answers[part]); });
      var against = r ? comparisonsOf(r) : [];
      cards.forEach(function (card, i) {
        var box = cmpBox(card.id);
        if (!box) return;
        var html = against.map(function (c) {
          return '<div class="mk-cmp" data-part="' + c.part + '" title="' +
            MK.html(MK.fmt.dateRange(c.range.from, c.range.to)) + '">' +
            change(card, values[c.part] ? values[c.part][i] : null) +
            '<span class="mk-cmp-label">' + MK.html(' ' + c.label) + '</span></div>';
        }).join('');
        MK.dom.write(box, 'innerHTML', html);
      });
      hint(cards, r);
    }
  };

  // Below the key figures, without a period: how to get the comparisons.
  function hint(cards, r) {
    var box = document.getElementById('mk-cmp-hint');
    var first = cards.length && document.querySelector('[data-kpi="' + cards[0].id + '"]');
    if (!box && first) {
      box = MK.el('p', 'mk-cmp-hint mk-muted');
      box.id = 'mk-cmp-hint';
      first.parentNode.parentNode.insertBefore(box, first.parentNode.nextSibling);
    }
    if (box) box.textContent = r ? '' : MK.t('cmpChoose');
  }

  function cmpBox(id) {
    var card = document.querySelector('[data-kpi="' + id + '"]');
    if (!card) return null;
    var box = card.querySelector('.mk-kpi-cmp');
    if (!box) {
      box = MK.el('div', 'mk-kpi-cmp');
      card.appendChild(box);
    }
    return box;
  }

  // "▲ +12.3% (+1,234.00)": the sign and colour say which way and whether that is good.
  function change(card, before) {
    var now = card.value;
    if (before === null || before === undefined || now === null || now === undefined || isNaN(before)) {
      return '<span class="mk-cmp-none">' + MK.html(MK.t('cmpNoData')) + '</span>';
    }
    var diff = now - before;
    var ratio = before ? diff / Math.abs(before) : 0;
    // A change that reads as none (0.0%, 0.0 pp) is neither good nor bad news.
    var flat = !/[1-9]/.test(card.points ? MK.fmt.num(diff * 100, 1) : before || !now ? MK.fmt.pct(ratio) : '1');
    var good = card.better === 'down' ? diff < 0 : diff > 0;
    var cls = flat ? ' mk-cmp-flat' : good ? ' mk-cmp-good' : ' mk-cmp-bad';
    var arrow = flat ? '\u25cf ' : diff > 0 ? '\u25b2 ' : '\u25bc ';
    var sign = diff > 0 && !flat ? '+' : '';
    var abs = card.points ? MK.t('cmpPoints', sign + MK.fmt.num(diff * 100, 1)) : (diff > 0 ? '+' : '') + card.format(diff);
    var pct = before || !now ? sign + MK.fmt.pct(ratio) : MK.t('cmpNew');
    return '<span class="mk-cmp-value' + cls + '">' + MK.html(arrow + (card.points ? abs : pct + ' (' + abs + ')')) +
      '</span>';
  }
})(window);
