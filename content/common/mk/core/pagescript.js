/* Marlek Analytics report pages: the page's own script, which follows the library. The page
 * names it on the library's script element (data-page); it runs right after the library, before
 * the rest of the page is read, as a script element of the page would.
 */
(function (global) {
  'use strict';

  var document = global.document;
  var scripts = document.getElementsByTagName('script');
  var library = document.currentScript || scripts[scripts.length - 1];
  var page = library && library.getAttribute('data-page');
  if (page) document.write('<script src="' + MK.html(page) + '"></' + 'script>');
})(window);
