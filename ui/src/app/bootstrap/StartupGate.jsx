import { useEffect, useState } from 'react';

/** Renders nothing on its first pass, so the splash gives way to one empty frame before the app root. */
export default function StartupGate({ children }) {
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(true), []);
  return open ? children : null;
}
