import QRCode from 'qrcode';

// The pairing code must read on any phone camera whatever the page's theme:
// plain black on white, with the quiet zone the scanners expect.
const QR_OPTIONS = { margin: 2, errorCorrectionLevel: 'M', color: { dark: '#000000', light: '#ffffff' } };

/** The QR code of `text` as a PNG data address; empty for an empty text or when it cannot be made. */
export async function makeQrDataUrl(text, width = 240) {
  if (!text) return '';
  try {
    return await QRCode.toDataURL(String(text), { ...QR_OPTIONS, width });
  } catch {
    return '';
  }
}
