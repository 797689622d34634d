// The entry script: chooses the page's language (the server's, else the one last chosen in the
// page, else the browser's), then loads the application.
import { langOf, setLang, type Lang } from './i18n';

async function chooseLang(): Promise<Lang> {
  try {
    const r = await fetch('api/lang', { cache: 'no-store' });
    const body = (await r.json()) as { lang?: unknown };
    if (typeof body?.lang === 'string') return langOf(body.lang);
  } catch {
    // no server: the stored or the browser's language decides
  }
  let saved: string | null = null;
  try {
    saved = localStorage.getItem('tiravelon-lang');
  } catch {
    saved = null;
  }
  const tag = saved ?? navigator.language ?? '';
  return tag ? langOf(tag) : 'fr';
}

void chooseLang().then((l) => {
  setLang(l);
  return import('./main');
});
