// The environment a provider script sees, as source text run inside the
// script's own QuickJS context before the script. It builds everything on the
// host functions (`__cheerio_*`, `__crypto_*`, `__native_fetch`, `__parse_url`,
// `__set_timeout`, `__clear_timeout`, `__log`) and holds no reference to
// anything of the page.
export const PRELUDE = String.raw`
(function () {
  var G = globalThis;
  G.global = G; G.window = G; G.self = G;

  function fmt(args) {
    var parts = [];
    for (var i = 0; i < args.length; i++) {
      var a = args[i];
      if (typeof a === 'string') parts.push(a);
      else { try { parts.push(JSON.stringify(a)); } catch (e) { parts.push(String(a)); } }
    }
    return parts.join(' ');
  }
  G.console = {
    log: function () { __log('info', fmt(arguments)); },
    info: function () { __log('info', fmt(arguments)); },
    debug: function () { __log('info', fmt(arguments)); },
    warn: function () { __log('warn', fmt(arguments)); },
    error: function () { __log('error', fmt(arguments)); },
  };

  G.setTimeout = function (fn, ms) {
    var rest = Array.prototype.slice.call(arguments, 2);
    if (typeof fn !== 'function') return 0;
    return __set_timeout(function () { fn.apply(G, rest); }, Number(ms) || 0);
  };
  G.clearTimeout = function (id) { __clear_timeout(Number(id) || 0); };

  if (typeof G.AbortSignal === 'undefined') {
    var AbortSignal = function () { this.aborted = false; this.reason = undefined; this._l = []; this.onabort = null; };
    AbortSignal.prototype.addEventListener = function (type, fn) { if (type === 'abort' && typeof fn === 'function') this._l.push(fn); };
    AbortSignal.prototype.removeEventListener = function (type, fn) { this._l = this._l.filter(function (f) { return f !== fn; }); };
    AbortSignal.prototype.throwIfAborted = function () { if (this.aborted) throw this.reason; };
    G.AbortSignal = AbortSignal;
  }
  if (typeof G.AbortController === 'undefined') {
    G.AbortController = function () { this.signal = new G.AbortSignal(); };
    G.AbortController.prototype.abort = function (reason) {
      var s = this.signal;
      if (s.aborted) return;
      s.aborted = true;
      s.reason = reason === undefined ? new Error('This operation was aborted') : reason;
      var ls = s._l; s._l = [];
      if (typeof s.onabort === 'function') ls.unshift(s.onabort);
      for (var i = 0; i < ls.length; i++) { try { ls[i].call(s, { type: 'abort', target: s }); } catch (e) {} }
    };
  }

  var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  function invalid() { var e = new Error('Invalid character'); e.name = 'InvalidCharacterError'; return e; }
  if (typeof G.btoa === 'undefined') {
    G.btoa = function (input) {
      var s = String(input), out = '';
      for (var i = 0; i < s.length; i += 3) {
        var a = s.charCodeAt(i), b = s.charCodeAt(i + 1), c = s.charCodeAt(i + 2);
        if (a > 255 || b > 255 || c > 255) throw invalid();
        var n = (a << 16) | ((b || 0) << 8) | (c || 0);
        out += B64[(n >> 18) & 63] + B64[(n >> 12) & 63] + (i + 1 < s.length ? B64[(n >> 6) & 63] : '=') + (i + 2 < s.length ? B64[n & 63] : '=');
      }
      return out;
    };
  }
  if (typeof G.atob === 'undefined') {
    G.atob = function (input) {
      var s = String(input).replace(/[\t\n\f\r ]/g, '');
      if (s.length % 4 === 0) s = s.replace(/==?$/, '');
      if (s.length % 4 === 1 || /[^A-Za-z0-9+\/]/.test(s)) throw invalid();
      var out = '', bits = 0, value = 0;
      for (var i = 0; i < s.length; i++) {
        value = (value << 6) | B64.indexOf(s[i]); bits += 6;
        if (bits >= 8) { bits -= 8; out += String.fromCharCode((value >> bits) & 255); }
      }
      return out;
    };
  }

  function parseUrl(href) { return JSON.parse(__parse_url(href)); }
  function resolve(address, base) {
    address = String(address);
    if (/^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(address) || base === undefined) return address;
    var b = parseUrl(String(base));
    if (address.indexOf('//') === 0) return b.protocol + address;
    var root = b.protocol + '//' + b.host;
    if (address[0] === '/') return root + address;
    if (address[0] === '?') return root + b.pathname + address;
    if (address[0] === '#') return root + b.pathname + b.search + address;
    return root + b.pathname.slice(0, b.pathname.lastIndexOf('/') + 1) + address;
  }

  function URLSearchParams(init) {
    this._m = {}; this._k = [];
    if (init && typeof init === 'object') {
      for (var name in init) if (Object.prototype.hasOwnProperty.call(init, name)) this.set(name, init[name]);
    } else if (init) {
      var text = String(init).replace(/^\?/, '');
      var pairs = text ? text.split('&') : [];
      for (var i = 0; i < pairs.length; i++) {
        var at = pairs[i].indexOf('=');
        var k = at < 0 ? pairs[i] : pairs[i].slice(0, at), v = at < 0 ? '' : pairs[i].slice(at + 1);
        var dec = function (t) { try { return decodeURIComponent(t.replace(/\+/g, ' ')); } catch (e) { return t; } };
        this.set(dec(k), dec(v));
      }
    }
  }
  URLSearchParams.prototype.get = function (n) { return this.has(n) ? this._m[n] : null; };
  URLSearchParams.prototype.set = function (n, v) { n = String(n); if (!this.has(n)) this._k.push(n); this._m[n] = String(v); };
  URLSearchParams.prototype.append = URLSearchParams.prototype.set;
  URLSearchParams.prototype.has = function (n) { return Object.prototype.hasOwnProperty.call(this._m, String(n)); };
  URLSearchParams.prototype['delete'] = function (n) { n = String(n); delete this._m[n]; this._k = this._k.filter(function (k) { return k !== n; }); };
  URLSearchParams.prototype.keys = function () { return this._k.slice(); };
  URLSearchParams.prototype.values = function () { var m = this._m; return this._k.map(function (k) { return m[k]; }); };
  URLSearchParams.prototype.entries = function () { var m = this._m; return this._k.map(function (k) { return [k, m[k]]; }); };
  URLSearchParams.prototype.forEach = function (fn) { var self = this; this._k.forEach(function (k) { fn(self._m[k], k, self); }); };
  URLSearchParams.prototype.getAll = function (n) { return this.has(n) ? [this._m[n]] : []; };
  URLSearchParams.prototype.sort = function () { this._k.sort(); };
  URLSearchParams.prototype.toString = function () {
    var m = this._m;
    return this._k.map(function (k) { return encodeURIComponent(k) + '=' + encodeURIComponent(m[k]); }).join('&');
  };
  G.URLSearchParams = URLSearchParams;

  function URL(address, base) {
    var href = resolve(address, base);
    var p = parseUrl(href);
    if (!p.protocol) throw new TypeError('Invalid URL: ' + address);
    this.protocol = p.protocol; this.host = p.host; this.hostname = p.hostname; this.port = p.port;
    this.pathname = p.pathname; this.search = p.search; this.hash = p.hash;
    this.origin = p.protocol + '//' + p.host;
    this.searchParams = new URLSearchParams(p.search);
    this.href = this.origin + this.pathname + this.search + this.hash;
  }
  URL.prototype.toString = function () { return this.href; };
  URL.prototype.toJSON = URL.prototype.toString;
  G.URL = URL;

  function Headers(list) {
    this._m = {};
    for (var k in list) if (Object.prototype.hasOwnProperty.call(list, k)) this._m[k.toLowerCase()] = list[k];
  }
  Headers.prototype.get = function (n) { var v = this._m[String(n).toLowerCase()]; return v === undefined ? null : v; };
  Headers.prototype.has = function (n) { return this.get(n) !== null; };
  G.fetch = function (url, options) {
    options = options || {};
    var headers = {};
    var given = options.headers || {};
    if (typeof given.forEach === 'function' && !Array.isArray(given)) given.forEach(function (v, k) { headers[k] = String(v); });
    else if (Array.isArray(given)) given.forEach(function (pair) { headers[pair[0]] = String(pair[1]); });
    else for (var k in given) if (Object.prototype.hasOwnProperty.call(given, k)) headers[k] = String(given[k]);
    var method = String(options.method || 'GET').toUpperCase();
    var body = options.body === undefined || options.body === null ? '' : String(options.body);
    var follow = options.redirect === 'manual' ? 'false' : 'true';
    return __native_fetch(String(url), method, JSON.stringify(headers), body, follow).then(function (text) {
      var r = JSON.parse(text);
      var bodyText = r.body || '';
      return {
        ok: !!r.ok, status: r.status, statusText: r.statusText, url: r.url,
        headers: new Headers(r.headers || {}),
        text: function () { return Promise.resolve(bodyText); },
        json: function () {
          if (!bodyText) return Promise.resolve(null);
          try { return Promise.resolve(JSON.parse(bodyText)); } catch (e) { return Promise.resolve(null); }
        },
      };
    });
  };

  // CryptoJS: word arrays carry their bytes as hex; every digest is the host's.
  function WordArray(hex) {
    hex = hex || '';
    this.hex = hex;
    this.sigBytes = hex.length / 2;
    var words = [];
    for (var i = 0; i < hex.length; i += 8) {
      var chunk = (hex.slice(i, i + 8) + '00000000').slice(0, 8);
      words.push(parseInt(chunk, 16) | 0);
    }
    this.words = words;
  }
  Object.defineProperty(WordArray.prototype, 'utf8', { get: function () { return __crypto_hex_to_utf8(this.hex); } });
  WordArray.prototype.toString = function (encoder) { return (encoder || Hex).stringify(this); };
  WordArray.prototype.concat = function (other) { this.hex += toWords(other).hex; WordArray.call(this, this.hex); return this; };
  WordArray.prototype.clamp = function () { return this; };
  function toWords(value) { return value instanceof WordArray ? value : new WordArray(__crypto_utf8_to_hex(String(value))); }
  var Hex = { stringify: function (w) { return toWords(w).hex; }, parse: function (t) { return new WordArray(String(t).toLowerCase()); } };
  var Utf8 = { stringify: function (w) { return __crypto_hex_to_utf8(toWords(w).hex); }, parse: function (t) { return toWords(String(t)); } };
  var Base64 = {
    stringify: function (w) { return __crypto_hex_to_base64(toWords(w).hex); },
    parse: function (t) { return new WordArray(__crypto_base64_to_hex(String(t))); },
  };
  function digest(name) {
    return function (message) { var w = toWords(message); return new WordArray(__crypto_digest_hex(name, w.hex, 'hex')); };
  }
  function hmac(name) {
    return function (message, key) {
      return new WordArray(__crypto_hmac_hex(name, toWords(key).hex, toWords(message).hex, 'hex'));
    };
  }
  G.CryptoJS = {
    lib: { WordArray: WordArray },
    enc: { Hex: Hex, Utf8: Utf8, Base64: Base64 },
    MD5: digest('MD5'), SHA1: digest('SHA1'), SHA256: digest('SHA256'), SHA512: digest('SHA512'),
    HmacMD5: hmac('MD5'), HmacSHA1: hmac('SHA1'), HmacSHA256: hmac('SHA256'), HmacSHA512: hmac('SHA512'),
  };

  function load(html) {
    var doc = __cheerio_load(String(html === undefined || html === null ? '' : html));
    function wrap(ids) {
      var sel = { length: ids.length, _ids: ids };
      for (var i = 0; i < ids.length; i++) sel[i] = { _id: ids[i] };
      sel.each = function (fn) { for (var j = 0; j < ids.length; j++) { if (fn.call(sel[j], j, sel[j]) === false) break; } return sel; };
      sel.find = function (selector) {
        var found = [];
        ids.forEach(function (id) { JSON.parse(__cheerio_find(doc, id, String(selector))).forEach(function (x) { if (found.indexOf(x) < 0) found.push(x); }); });
        return wrap(found);
      };
      sel.text = function () { return ids.length ? __cheerio_text(doc, ids.join(',')) : ''; };
      sel.html = function () { return ids.length ? __cheerio_inner_html(doc, ids[0]) : null; };
      sel.attr = function (name) {
        if (!ids.length) return undefined;
        var v = __cheerio_attr(doc, ids[0], String(name));
        return v === '__UNDEFINED__' ? undefined : v;
      };
      sel.first = function () { return wrap(ids.slice(0, 1)); };
      sel.last = function () { return wrap(ids.slice(-1)); };
      sel.eq = function (n) { n = n < 0 ? ids.length + n : n; return wrap(ids[n] === undefined ? [] : [ids[n]]); };
      sel.next = function () { return wrap(sibling(__cheerio_next)); };
      sel.prev = function () { return wrap(sibling(__cheerio_prev)); };
      function sibling(step) { var out = []; ids.forEach(function (id) { var s = step(doc, id); if (s !== '__NONE__') out.push(s); }); return out; }
      sel.get = function (n) { return n === undefined ? sel.toArray() : sel[n < 0 ? ids.length + n : n]; };
      sel.toArray = function () { var out = []; for (var j = 0; j < ids.length; j++) out.push(sel[j]); return out; };
      sel.map = function (fn) {
        var out = [];
        for (var j = 0; j < ids.length; j++) { var v = fn.call(sel[j], j, sel[j]); if (v !== null && v !== undefined) out.push(v); }
        return { length: out.length, get: function (n) { return n === undefined ? out : out[n]; }, toArray: function () { return out; } };
      };
      sel.filter = function (fn) {
        if (typeof fn !== 'function') return sel;
        var out = [];
        for (var j = 0; j < ids.length; j++) if (fn.call(sel[j], j, sel[j])) out.push(ids[j]);
        return wrap(out);
      };
      sel.children = function (selector) { return sel.find(selector ? '> ' + selector : '> *'); };
      sel.parent = function () { return wrap([]); };
      return sel;
    }
    function $(selector, context) {
      if (selector && selector._ids) return selector;
      if (selector && selector._id) return wrap([selector._id]);
      if (context !== undefined) return $(context).find(selector);
      return wrap(JSON.parse(__cheerio_select(doc, String(selector))));
    }
    $.html = function (element) {
      if (element === undefined) return __cheerio_html(doc, '');
      var id = element._id || (element._ids && element._ids[0]);
      return id ? __cheerio_html(doc, id) : '';
    };
    $.text = function () { return wrap(JSON.parse(__cheerio_select(doc, ':root'))).text(); };
    return $;
  }
  G.cheerio = { load: load };

  G.require = function (name) {
    if (name === 'cheerio' || name === 'cheerio-without-node-native' || name === 'react-native-cheerio') return G.cheerio;
    if (name === 'crypto-js') return G.CryptoJS;
    throw new Error("Module '" + name + "' is not available");
  };
  G.module = { exports: {} };
  G.exports = G.module.exports;
})();
`;

// Calls the script's getStreams and hands its result to the host.
export const DRIVER = String.raw`
(function (args) {
  var m = globalThis.module;
  var fn = m && m.exports && typeof m.exports.getStreams === 'function' ? m.exports.getStreams
    : (typeof globalThis.getStreams === 'function' ? globalThis.getStreams : null);
  if (!fn) {
    console.log('getStreams function not found on module.exports or globalThis');
    __capture_result('[]');
    return;
  }
  Promise.resolve().then(function () { return fn(args[0], args[1], args[2], args[3]); }).then(function (result) {
    __capture_result(JSON.stringify(result === undefined || result === null ? [] : result));
  }, function (error) {
    var message = error && error.message !== undefined ? error.message : String(error);
    console.error('getStreams error:', message, error && error.stack ? String(error.stack) : '');
    __script_failed(String(message));
  });
})
`;
