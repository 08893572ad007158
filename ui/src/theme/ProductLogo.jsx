/** The product's TV-monitor logo, one colour (the current text colour). */
export default function ProductLogo({ className, width = 64, height = 64 }) {
  return (
    <svg className={className} width={width} height={height} viewBox="0 0 600 600" fill="currentColor" aria-hidden="true">
      <path d="M210 70 L300 150 L390 70 L410 92 L338 160 L500 160 Q540 160 540 200 L540 430 Q540 470 500 470 L100 470 Q60 470 60 430 L60 200 Q60 160 100 160 L262 160 L190 92 Z M120 210 L120 420 L480 420 L480 210 Z" fillRule="evenodd" />
      <path d="M260 250 L380 315 L260 380 Z" />
      <rect x="190" y="500" width="220" height="36" rx="18" />
    </svg>
  );
}
