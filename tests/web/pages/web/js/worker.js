// A worker from the package that tries to open a socket to the address it is sent.
onmessage = function (e) {
    try {
        var ws = new WebSocket(e.data);
        ws.onopen = function () { postMessage('open'); };
        ws.onerror = function () { postMessage('error'); };
    } catch (x) {
        postMessage('refused');
    }
};
