// The three built-in logos of the settings preview, as inline SVG images.
const svg = (markup) => `data:image/svg+xml;utf8,${encodeURIComponent(markup)}`;

export const PREVIEW_SPORT = svg(
  '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
  + '<rect width="128" height="128" fill="#0e7490"/><polygon points="48,36 96,64 48,92" fill="#e0f2fe"/></svg>',
);

export const PREVIEW_CIRCLE = svg(
  '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
  + '<circle cx="64" cy="64" r="64" fill="#be123c"/><circle cx="64" cy="64" r="24" fill="#fef2f2"/></svg>',
);

export const PREVIEW_NITE = svg(
  '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">'
  + '<rect x="16" y="48" width="96" height="32" rx="8" fill="#0b1220"/>'
  + '<text x="64" y="70" text-anchor="middle" font-family="Arial" font-weight="bold" font-size="18" fill="#7dd3fc">NITE</text></svg>',
);
