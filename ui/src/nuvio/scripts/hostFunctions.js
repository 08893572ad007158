// The host functions behind a provider script's environment: HTML documents
// on htmlparser2 and css-select, digests on crypto-js and address parsing.
// They run beside the script's QuickJS context (in its worker) and trade only
// texts with it.
import { parseDocument } from 'htmlparser2';
import { selectAll } from 'css-select';
import {
  getInnerHTML, getOuterHTML, nextElementSibling, prevElementSibling, textContent,
} from 'domutils';
import { isTag } from 'domhandler';
import CryptoJS from 'crypto-js';

export const UNDEFINED = '__UNDEFINED__';
export const NONE = '__NONE__';

const CONTAINS = /^(.*?):contains\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*?))\s*\)(.*)$/s;

/**
 * A selector with the ":contains(text)" extension split into the part before
 * it, the text and the part after it; null for a plain selector.
 */
export function splitContains(selector) {
  const match = CONTAINS.exec(selector);
  if (!match) return null;
  const text = match[2] ?? match[3] ?? match[4] ?? '';
  return { before: match[1].trim(), text, after: match[5].trim() };
}

function allElements(root) {
  return selectAll('*', root);
}

function selectIn(root, selector) {
  const split = splitContains(selector);
  if (!split) return selectAll(selector, root);
  const candidates = split.before ? selectAll(split.before, root) : allElements(root);
  const kept = candidates.filter((node) => textContent(node).includes(split.text));
  if (!split.after) return kept;
  const found = [];
  for (const node of kept) {
    for (const inner of selectIn(node, split.after)) if (!found.includes(inner)) found.push(inner);
  }
  return found;
}

/**
 * The HTML documents of one run. `onParse(bytes)` is told the size of each
 * document before it is parsed and may throw to refuse it.
 */
export function createDocuments({ onParse = () => {} } = {}) {
  const documents = new Map();
  let counter = 0;

  const idOf = (doc, node) => {
    let id = doc.ids.get(node);
    if (!id) {
      id = `el_${doc.nodes.length}`;
      doc.nodes.push(node);
      doc.ids.set(node, id);
    }
    return id;
  };
  const nodeOf = (doc, id) => {
    const at = /^el_(\d+)$/.exec(id);
    return at ? doc.nodes[Number(at[1])] ?? null : null;
  };
  const list = (doc, nodes) => JSON.stringify(nodes.filter(isTag).map((node) => idOf(doc, node)));

  return {
    __cheerio_load(html) {
      onParse(html.length);
      counter += 1;
      const id = `doc_${counter}_${Math.floor(Math.random() * 1e9)}`;
      documents.set(id, { root: parseDocument(html), nodes: [], ids: new Map(), selections: new Map() });
      return id;
    },
    __cheerio_select(docId, selector) {
      const doc = documents.get(docId);
      if (!doc) return '[]';
      // A document never changes once parsed: a selector asked again gives the same elements.
      let found = doc.selections.get(selector);
      if (found === undefined) {
        try {
          found = list(doc, selectIn(doc.root, selector));
        } catch {
          found = '[]';
        }
        doc.selections.set(selector, found);
      }
      return found;
    },
    __cheerio_find(docId, elementId, selector) {
      const doc = documents.get(docId);
      const node = doc && nodeOf(doc, elementId);
      if (!node) return '[]';
      try {
        // "> x" selects children; css-select takes it relative to the context.
        return list(doc, selectIn(node, selector).filter((found) => found !== node));
      } catch {
        return '[]';
      }
    },
    __cheerio_text(docId, elementIds) {
      const doc = documents.get(docId);
      if (!doc) return '';
      return elementIds.split(',').map((id) => nodeOf(doc, id)).filter(Boolean).map((node) => textContent(node)).join(' ');
    },
    __cheerio_html(docId, elementId) {
      const doc = documents.get(docId);
      if (!doc) return '';
      if (!elementId) return getInnerHTML(doc.root);
      const node = nodeOf(doc, elementId);
      return node ? getOuterHTML(node) : '';
    },
    __cheerio_inner_html(docId, elementId) {
      const doc = documents.get(docId);
      const node = doc && nodeOf(doc, elementId);
      return node ? getInnerHTML(node) : '';
    },
    __cheerio_attr(docId, elementId, name) {
      const doc = documents.get(docId);
      const node = doc && nodeOf(doc, elementId);
      const value = node?.attribs?.[name];
      return value === undefined ? UNDEFINED : value;
    },
    __cheerio_next(docId, elementId) {
      const doc = documents.get(docId);
      const node = doc && nodeOf(doc, elementId);
      const next = node && nextElementSibling(node);
      return next ? idOf(doc, next) : NONE;
    },
    __cheerio_prev(docId, elementId) {
      const doc = documents.get(docId);
      const node = doc && nodeOf(doc, elementId);
      const prev = node && prevElementSibling(node);
      return prev ? idOf(doc, prev) : NONE;
    },
  };
}

const DIGESTS = { MD5: CryptoJS.MD5, SHA1: CryptoJS.SHA1, SHA256: CryptoJS.SHA256, SHA512: CryptoJS.SHA512 };
const HMACS = { MD5: CryptoJS.HmacMD5, SHA1: CryptoJS.HmacSHA1, SHA256: CryptoJS.HmacSHA256, SHA512: CryptoJS.HmacSHA512 };

// A text argument as bytes: UTF-8 text, or hex when the script's word arrays send it so.
const bytesOf = (text, encoding) => (encoding === 'hex' ? CryptoJS.enc.Hex.parse(text) : CryptoJS.enc.Utf8.parse(text));

function decodeUtf8(words) {
  try {
    return CryptoJS.enc.Utf8.stringify(words);
  } catch {
    return '';
  }
}

export const cryptoFunctions = {
  __crypto_digest_hex(algorithm, text, encoding) {
    const digest = DIGESTS[String(algorithm).toUpperCase()];
    return digest ? digest(bytesOf(text, encoding)).toString(CryptoJS.enc.Hex) : '';
  },
  __crypto_hmac_hex(algorithm, key, message, encoding) {
    const hmac = HMACS[String(algorithm).toUpperCase()];
    return hmac ? hmac(bytesOf(message, encoding), bytesOf(key, encoding)).toString(CryptoJS.enc.Hex) : '';
  },
  __crypto_base64_encode: (text) => CryptoJS.enc.Base64.stringify(CryptoJS.enc.Utf8.parse(text)),
  __crypto_base64_decode: (text) => decodeUtf8(CryptoJS.enc.Base64.parse(text)),
  __crypto_utf8_to_hex: (text) => CryptoJS.enc.Hex.stringify(CryptoJS.enc.Utf8.parse(text)),
  __crypto_hex_to_utf8: (text) => decodeUtf8(CryptoJS.enc.Hex.parse(text)),
  __crypto_hex_to_base64: (text) => CryptoJS.enc.Base64.stringify(CryptoJS.enc.Hex.parse(text)),
  __crypto_base64_to_hex: (text) => CryptoJS.enc.Hex.stringify(CryptoJS.enc.Base64.parse(text)),
};

export function parseUrl(address) {
  try {
    const url = new URL(address);
    return JSON.stringify({
      protocol: url.protocol, host: url.host, hostname: url.hostname, port: url.port,
      pathname: url.pathname || '/', search: url.search, hash: url.hash,
    });
  } catch {
    return JSON.stringify({ protocol: '', host: '', hostname: '', port: '', pathname: '/', search: '', hash: '' });
  }
}
