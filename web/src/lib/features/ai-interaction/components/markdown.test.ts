// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';

function dom(html: string): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = html;
  return host;
}

describe('renderMarkdown', () => {
  it('renders GitHub-flavoured Markdown with single line breaks and no heading ids', () => {
    const host = dom(renderMarkdown('## Sun in Leo\n\nline one\nline two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~ **bold**'));
    const heading = host.querySelector('h2')!;
    expect(heading.textContent).toBe('Sun in Leo');
    expect(heading.hasAttribute('id')).toBe(false);
    expect(host.querySelector('p br')).not.toBeNull();
    expect(host.querySelector('table td')?.textContent).toBe('1');
    expect(host.querySelector('del')?.textContent).toBe('gone');
    expect(host.querySelector('strong')?.textContent).toBe('bold');
  });

  it.each([
    ['a script element', '<script>window.__ran = 1</script>hello', 'script'],
    ['an embedded frame', '<iframe src="https://example.invalid"></iframe>', 'iframe'],
    ['an object', '<object data="x.swf"></object><embed src="x.swf">', 'object, embed'],
    ['a style element', '<style>body { display: none }</style>', 'style'],
    ['a form', '<form action="https://example.invalid"><button>go</button></form>', 'form'],
  ])('drops %s', (_, reply, selector) => {
    expect(dom(renderMarkdown(reply)).querySelector(selector)).toBeNull();
  });

  it('drops style attributes, so that a reply cannot cover or restyle the page around it', () => {
    const reply =
      '<div style="position: fixed; inset: 0; z-index: 9999; background: white">covered</div>\n\n' +
      '<p><span style="font-size: 400px">big</span> <a href="https://example.org" style="display:block;height:100vh">link</a></p>';
    const host = dom(renderMarkdown(reply));
    expect(host.querySelectorAll('[style]')).toHaveLength(0);
    expect(host.textContent).toContain('covered');
    expect(host.querySelector('span')?.textContent).toBe('big');
    expect(host.querySelector('a')?.getAttribute('href')).toBe('https://example.org');
  });

  it.each([
    ['an event handler', '<img src="x.png" onerror="window.__ran = 1">', 'img', 'onerror'],
    ['a script link in Markdown', '[click](javascript:alert(1))', 'a', 'href'],
    ['a script link in HTML', '<a href="javascript:alert(1)">click</a>', 'a', 'href'],
    ['a script source', '<img src="javascript:alert(1)">', 'img', 'src'],
  ])('strips %s but keeps the element', (_, reply, selector, attribute) => {
    const el = dom(renderMarkdown(reply)).querySelector(selector);
    expect(el).not.toBeNull();
    expect(el!.getAttribute(attribute) ?? '').not.toMatch(/javascript:|__ran/);
  });
});
