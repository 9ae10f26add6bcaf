// Draws the console's menu and navigator icons (16x16 PNG) and the window icon
// (32x32) into the folder given as the only argument. Not part of the build: the
// PNGs are kept in the tree; run it (offscreen is enough) after changing a drawing.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QDir>
static QImage canvas() { QImage i(16,16,QImage::Format_ARGB32); i.fill(Qt::transparent); return i; }
static void save(const QImage &i, const QString &dir, const char *n) { i.save(dir + "/" + n + ".png"); }
int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argv[1];
  QDir().mkpath(dir);
  { // operators: two heads and shoulders
    QImage i = canvas(); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40,60,120),1));
    p.setBrush(QColor(120,150,220)); p.drawEllipse(QRectF(8.5,2.5,5,5)); p.drawPie(QRectF(6.5,8.5,9,12),0,180*16);
    p.setBrush(QColor(230,180,60)); p.drawEllipse(QRectF(2.5,3.5,5,5)); p.drawPie(QRectF(0.5,9.5,9,12),0,180*16);
    save(i, dir, "operators"); }
  { // exit: door with arrow
    QImage i = canvas(); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90,60,30),1)); p.setBrush(QColor(190,140,80)); p.drawRect(QRectF(2.5,1.5,7,13));
    p.setBrush(QColor(60,40,20)); p.drawEllipse(QRectF(7,8,1.5,1.5));
    p.setPen(QPen(QColor(200,30,30),2)); p.drawLine(QPointF(9,8),QPointF(15,8));
    p.drawLine(QPointF(12,5),QPointF(15,8)); p.drawLine(QPointF(12,11),QPointF(15,8));
    save(i, dir, "exit"); }
  { // help: question mark in a blue circle
    QImage i = canvas(); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20,60,160),1)); p.setBrush(QColor(70,120,220)); p.drawEllipse(QRectF(0.5,0.5,15,15));
    p.setPen(QPen(Qt::white,2)); QPainterPath q; q.moveTo(5.5,6); q.cubicTo(5.5,2.5,10.5,2.5,10.5,6); q.cubicTo(10.5,8,8,8,8,10.5);
    p.setBrush(Qt::NoBrush); p.drawPath(q); p.setPen(Qt::NoPen); p.setBrush(Qt::white); p.drawEllipse(QRectF(7,12,2,2));
    save(i, dir, "help"); }
  { // about: "i" in a green circle
    QImage i = canvas(); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20,110,40),1)); p.setBrush(QColor(60,170,80)); p.drawEllipse(QRectF(0.5,0.5,15,15));
    p.setPen(Qt::NoPen); p.setBrush(Qt::white); p.drawEllipse(QRectF(7,3,2.2,2.2)); p.drawRect(QRectF(7,6.5,2.2,6.5));
    save(i, dir, "about"); }
  // navigator: first, prior, next, last (triangles and bars)
  auto nav = [&](const char *n, bool right, bool bar) {
    QImage i = canvas(); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen); p.setBrush(QColor(30,30,30));
    QPolygonF t; if (right) t << QPointF(5,3) << QPointF(11,8) << QPointF(5,13); else t << QPointF(11,3) << QPointF(5,8) << QPointF(11,13);
    p.drawPolygon(t);
    if (bar) p.drawRect(right ? QRectF(11,3,2,10) : QRectF(3,3,2,10));
    save(i, dir, n); };
  nav("first", false, true); nav("prior", false, false); nav("next", true, false); nav("last", true, true);
  { // window icon: server box with green light
    QImage i(32,32,QImage::Format_ARGB32); i.fill(Qt::transparent); QPainter p(&i); p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(50,40,90),1.5)); p.setBrush(QColor(167,150,233)); p.drawRoundedRect(QRectF(6,2,20,28),3,3);
    p.setPen(QPen(QColor(50,40,90),1)); for (int y : {9,16,23}) p.drawLine(QPointF(9,y),QPointF(23,y));
    p.setPen(Qt::NoPen); p.setBrush(QColor(40,200,60)); p.drawEllipse(QRectF(19,25,3,3));
    save(i, dir, "server"); }
  return 0;
}
