import MD5 from 'crypto-js/md5.js';
import SHA1 from 'crypto-js/sha1.js';
import SHA256 from 'crypto-js/sha256.js';

// The set-top-box identity a portal expects, derived from the MAC text exactly
// as typed (UTF-8): an upper-case and a lower-case MAC are different devices.

export function deviceIdentity(mac) {
  const text = String(mac ?? '');
  const serial = MD5(text).toString().slice(0, 13).toUpperCase();
  const deviceId = SHA256(text).toString().toUpperCase();
  const deviceId2 = deviceId;
  return {
    serial,
    deviceId,
    deviceId2,
    signature: SHA256(text + serial + deviceId + deviceId2).toString().toUpperCase(),
    hwVersion2: SHA1(text).toString(),
  };
}

/** 40 lower-case hex digits of fresh random bytes. */
export function randomHex(bytes = 20) {
  const values = new Uint8Array(bytes);
  globalThis.crypto.getRandomValues(values);
  return Array.from(values, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function metricsJson({ mac, serial, random }) {
  return JSON.stringify({ mac, sn: serial, type: 'STB', model: 'MAG250', uid: '', random });
}
