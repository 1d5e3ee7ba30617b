#pragma once

// What the benchmarks of the check screen do as the clerk does: answer the forms' questions, find a
// check of the purchase list, count its items, and open the label form of a concluded check.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "bench_support.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"
#include "ui_TF_ConferenciaFisicaRedespachoImprimeEtiqueta.h"

namespace bench {

// Answers the forms' questions with "Sim" and their information with OK as soon as they show,
// confirms the review of a count that differs from its order, and closes any other modal window.
// The text of a warning, an error or a window closed so is kept in `problems`: a benchmark that finds
// one did not measure what it meant to.
class Clerk : public QObject {
public:
    Clerk() { qApp->installEventFilter(this); }
    ~Clerk() override { qApp->removeEventFilter(this); }

    QStringList problems;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !w->isModal()) return false;
        QPointer<QWidget> target = w;
        QTimer::singleShot(0, w, [this, target] {
            if (!target) return;
            if (auto* box = qobject_cast<QMessageBox*>(target.data())) {
                if (box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical)
                    problems << box->text();
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes ? yes : box->button(QMessageBox::Ok))->click();
                return;
            }
            if (target->objectName() == QLatin1String("F_RevisaoConferencia")) {
                if (auto* confirmar = target->findChild<QAbstractButton*>(QStringLiteral("B_Confirmar"))) {
                    confirmar->click();
                    return;
                }
            }
            QStringList texts;
            for (auto* label : target->findChildren<QLabel*>()) texts << label->text();
            problems << texts.join(QLatin1Char(' ')).simplified();
            target->close();
        });
        return false;
    }
};

// The first row of the purchase list from row `from` whose check is in one of `situations` ("A"
// open, "C" concluded, "F" closed) and that `accept` takes (given the check's number); -1 when none.
inline int findCheck(platform::Query* list, const QStringList& situations,
                     const std::function<bool(const QByteArray&)>& accept = {}, int from = 0) {
    const int idColumn = list->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).index();
    const int situationColumn = list->fieldByName(QStringLiteral("SITUACAO")).index();
    for (int r = from; r < list->recordCount(); ++r) {
        const platform::Value id = list->cell(r, idColumn);
        if (id.isNullOrEmpty() || !situations.contains(list->cell(r, situationColumn).toString())) continue;
        if (!accept || accept(id.toString().toUtf8())) return r;
    }
    return -1;
}

// Types `quantity(i)` as the count of every item of a count form's items.
inline void countItems(platform::Query* items, const std::function<double(int)>& quantity) {
    for (int i = 0; i < items->recordCount(); ++i) {
        items->setCurrentRow(i);
        items->edit();
        items->fieldByName(QStringLiteral("QUANTIDADE_CONFERIDA")).setAsFloat(quantity(i));
        items->post();
    }
}

// The label form of the first concluded (or closed) check of the purchase list that lists items for
// labels, its first item set to `labels` labels, ticked, and the port set to `port`.
inline TF_ConferenciaFisicaRedespachoImprimeEtiqueta* openLabelForm(TF_ConferenciaFisicaRedespacho* screen,
                                                                    int labels, const QString& port) {
    platform::Query* list = screen->Qr_Compras;
    TF_ConferenciaFisicaRedespachoImprimeEtiqueta* form = nullptr;
    for (int from = 0;;) {
        const int row = findCheck(list, {QStringLiteral("C"), QStringLiteral("F")}, {}, from);
        if (row < 0) fail(QStringLiteral("the purchase list holds no concluded check with labels to print"));
        list->setCurrentRow(row);
        form = new TF_ConferenciaFisicaRedespachoImprimeEtiqueta(screen);
        form->FormShow();
        if (!form->Q_ItemConferenciaFisica->isEmpty()) break;
        delete form;
        from = row + 1;
    }
    platform::Query* items = form->Q_ItemConferenciaFisica;
    items->first();
    items->edit();
    items->fieldByName(QStringLiteral("QTDE_IMPRESSAO")).setAsFloat(labels);
    items->fieldByName(QStringLiteral("IMPRIMIR")).setAsFloat(1);
    items->post();
    form->form()->cbPorta->setCurrentText(port);
    return form;
}

}  // namespace bench
