window.addEventListener('load', function () {
    var box = document.getElementById('box');
    document.title = 'ok:' + document.getElementById('pic').naturalWidth + ':' + getComputedStyle(box).color;
});
