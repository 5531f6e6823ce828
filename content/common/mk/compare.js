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
    cmpPrevious: ['vs prev. {0} d.', 'к пред. {0} дн.'],
    cmpYear: ['vs a year earlier', 'к году ранее'],
    cmpNoData: ['no data', 'нет данных'],
    cmpNew: ['new', 'новое'],
    cmpChoose: ['Choose a period to compare it with the previous one and a year earlier.',
      'Выберите период, чтобы сравнить его с предыдущим и с тем же периодом год назад.'],
    cmpPoints: ['{0} pp', '{0} п.п.']
  });

  // The comparisons of the period last asked for are kept: a redraw asks for them twice.
  var compared = MK.cache({ limit: 1 });
  function comparisonsOf(r) {
    return compared.get(r.from + '|' + r.to, function () {
      return [
        { part: 'prev', range: MK.period.previous(r), label: MK.t('cmpPrevious', MK.period.days(r)) },
        { part: 'year', range: MK.period.yearAgo(r), label: MK.t('cmpYear') }
      ];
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
    var good = card.better === 'down' ? diff < 0 : diff > 0;
    var cls = Math.abs(diff) < 1e-9 ? ' mk-cmp-flat' : good ? ' mk-cmp-good' : ' mk-cmp-bad';
    var arrow = Math.abs(diff) < 1e-9 ? '\u25cf ' : diff > 0 ? '\u25b2 ' : '\u25bc ';
    var sign = diff > 0 ? '+' : '';
    var abs = card.points ? MK.t('cmpPoints', sign + MK.fmt.num(diff * 100, 1)) : sign + card.format(diff);
    var pct = before ? sign + MK.fmt.pct(diff / Math.abs(before)) : MK.t('cmpNew');
    return '<span class="mk-cmp-value' + cls + '">' + MK.html(arrow + (card.points ? abs : pct + ' (' + abs + ')')) +
      '</span>';
  }
})(window);
