/* Marlek Analytics report pages: the one way the library writes to the page.
 *
 * A write makes the engine lay out and paint again, even one that gives a node what it holds, and
 * laying out anew costs more than building text. So every node keeps what it was last given, and
 * a write of the same is left out:
 *   MK.dom.changed(node, key, value)  whether value differs from what node was last given under key
 *   MK.dom.write(node, key, value)    writes a property ('textContent', 'innerHTML', 'className'),
 *                                     a style ('style.backgroundColor') or an attribute ('@title')
 *                                     only where it changed
 *   MK.dom.patch(container, html)     the cells of html written into the container's grid of the
 *                                     same cells in place
 *   MK.dom.keep(parent, ...)          the leading children that show the same kept
 * Widgets are drawn by kinds, objects {shape(view), create(container, view) -> node,
 * update(node, view) -> false when it cannot}: MK.draw(container, kind, view) updates what the same
 * kind drew in the same shape in place and creates it anew otherwise.
 */
(function (global) {
  'use strict';

  var MK = global.MK;
  var document = global.document;

  function memory(node) {
    if (!node.$mk) node.$mk = {};
    return node.$mk;
  }

  function has(node, key) {
    return !!node.$mk && Object.prototype.hasOwnProperty.call(node.$mk, key);
  }

  function read(node, key) {
    if (key.indexOf('style.') === 0) return node.style[key.slice(6)];
    if (key.charAt(0) === '@') return node.getAttribute(key.slice(1));
    return node[key];
  }

  function put(node, key, value) {
    if (key.indexOf('style.') === 0) node.style[key.slice(6)] = value;
    else if (key.charAt(0) !== '@') node[key] = value;
    else if (value === null) node.removeAttribute(key.slice(1));
    else node.setAttribute(key.slice(1), value);
  }

  function changed(node, key, value) {
    if (has(node, key) && node.$mk[key] === value) return false;
    memory(node)[key] = value;
    return true;
  }

  // Compared with what the node was given, or else with what it holds (not for innerHTML, which
  // the engine gives back in its own writing).
  function write(node, key, value) {
    var was = has(node, key) ? node.$mk[key] : key === 'innerHTML' ? undefined : read(node, key);
    memory(node)[key] = value;
    if (was === value) return false;
    put(node, key, value);
    return true;
  }

  // ---- grids patched in place ----------------------------------------------------------------

  // A grid drawn again under other filters (a calendar) mostly keeps its cells and only changes
  // what they say and how they are shaded. When html holds the same cells as the container's grid
  // (the same rows, and cells of the same tags and data attributes, in the same order), they take
  // the new classes, tips, shading and text in place and the grid, with its listeners, stays.
  function cellsOf(root) {
    return root.querySelectorAll('tr, th, td');
  }

  function cellShape(cell) {
    var shape = cell.tagName;
    for (var i = 0; i < cell.attributes.length; i++) {
      var a = cell.attributes[i];
      if (a.name.indexOf('data-') === 0) shape += ' ' + a.name + '=' + a.value;
    }
    return shape;
  }

  var PATCHED = ['class', 'title', 'style'];

  function patchCell(now, next) {
    PATCHED.forEach(function (name) { write(now, '@' + name, next.getAttribute(name)); });
    if (now.tagName !== 'TR') write(now, 'textContent', next.textContent);
  }

  // True if the grid took html in place.
  function patch(container, html) {
    if (!container.firstChild) return false;
    var fresh = document.createElement('div');
    fresh.innerHTML = html;
    var now = cellsOf(container), next = cellsOf(fresh);
    if (!next.length || now.length !== next.length) return false;
    for (var i = 0; i < now.length; i++) if (cellShape(now[i]) !== cellShape(next[i])) return false;
    for (var j = 0; j < now.length; j++) patchCell(now[j], next[j]);
    return true;
  }

  // ---- leading children kept -------------------------------------------------------------------

  // The leading children of parent (at most count) whose keys (keyAt(index)) are those they were
  // drawn with stay; if any stay, the others go. keys becomes the record of the children's keys:
  // the caller notes there the keys of the children it adds. Answers how many stayed.
  function keep(parent, keys, count, keyAt) {
    var old = (parent.$mk && parent.$mk.keys) || [], children = parent.children;
    var k = 0;
    for (; k < count && k < children.length && old[k] !== undefined; k++) {
      var key = keyAt(k);
      if (key !== old[k]) break;
      keys[k] = key;
    }
    memory(parent).keys = keys;
    if (k) while (children.length > k) parent.removeChild(parent.lastElementChild);
    return k;
  }

  MK.dom = { changed: changed, write: write, patch: patch, keep: keep };

  MK.el = function (tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  // The name of the key an event is about: the engine gives no KeyboardEvent.key, only the code.
  var KEY_NAMES = { 13: 'Enter', 27: 'Escape' };
  MK.keyName = function (ev) { return ev.key || KEY_NAMES[ev.keyCode] || ''; };

  // ---- kinds -----------------------------------------------------------------------------------

  // Draws view into container as kind draws it; answers the node that shows it.
  MK.draw = function (container, kind, view) {
    var shape = kind.shape ? kind.shape(view) : '';
    var drawn = has(container, 'drawn') ? container.$mk.drawn : null;
    if (drawn && drawn.kind === kind && drawn.shape === shape && drawn.node.parentNode === container &&
      kind.update(drawn.node, view) !== false) {
      return drawn.node;
    }
    var node = kind.create(container, view);
    memory(container).drawn = { kind: kind, shape: shape, node: node };
    return node;
  };
})(window);
