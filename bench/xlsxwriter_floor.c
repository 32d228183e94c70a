/* The floor of any XLSX written through libxlsxwriter: the cells of the
   20,000-page listing of sheet_bench (1,100,000 receipts, two sheets, the
   header rows bold and frozen, texts, dates and amounts with their formats)
   written in its constant-memory mode, and nothing else. Kept for the record
   (bench/README.md); not built, as QUBPRINT no longer uses libxlsxwriter:
     apt-get install libxlsxwriter-dev
     cc -O2 bench/xlsxwriter_floor.c -o /tmp/floor $(pkg-config --cflags --libs xlsxwriter)
     /usr/bin/time -f "%U s user %S s system %M KB" /tmp/floor 1100000
   It writes /tmp/xlsxfloor/floor.xlsx (the folder must exist). */
#include <xlsxwriter.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    long receipts = argc > 1 ? atol(argv[1]) : 1100000;
    lxw_workbook_options o = {0}; o.constant_memory = LXW_TRUE; o.tmpdir = "/tmp/xlsxfloor";
    lxw_workbook* wb = workbook_new_opt("/tmp/xlsxfloor/floor.xlsx", &o);
    lxw_format* bold = workbook_add_format(wb); format_set_bold(bold);
    lxw_format* date = workbook_add_format(wb); format_set_num_format(date, "d/m/yyyy");
    lxw_format* money = workbook_add_format(wb); format_set_num_format(money, "#,##0.00");
    lxw_worksheet* ws = NULL; long row = 0; int sheets = 0; char buf[64];
    const char* heads[8] = {"REBUT","ADRE\xc3\x87" "A","","TITULAR","D.EXPED.","D.COBR.","COBRAT","TORNAT"};
    for (long r = 0; r < receipts; ++r) {
        if (!ws || row >= 1048576) {
            char name[32]; snprintf(name, sizeof name, sheets ? "Llistat %d" : "Llistat", sheets + 1); ++sheets;
            ws = workbook_add_worksheet(wb, name); row = 0;
            for (int c = 0; c < 8; ++c) worksheet_set_column(ws, c, c, 12, NULL);
            worksheet_write_string(ws, row, 0, "ADMINISTRACIONS DEMO S.L.", bold);
            worksheet_write_string(ws, row, 3, "P\xc3\x80GINA 1", bold); ++row;
            worksheet_write_string(ws, row, 0, "RELACI\xc3\x93 DE COBRAMENTS", bold); ++row;
            for (int c = 0; c < 8; ++c) if (*heads[c]) worksheet_write_string(ws, row, c, heads[c], bold);
            ++row; worksheet_freeze_panes(ws, 3, 0);
        }
        long cents = 1000 + (r * 7919) % 250000; int back = r % 9 == 0;
        int day = r % 28 + 1, month = r / 28 % 12 + 1;
        snprintf(buf, sizeof buf, "%06ldV", r % 900000); worksheet_write_string(ws, row, 0, buf, NULL);
        snprintf(buf, sizeof buf, "C/ Major, %ld", r % 300); worksheet_write_string(ws, row, 1, buf, NULL);
        snprintf(buf, sizeof buf, "%ldr %lda", r % 9, r % 4 + 1); worksheet_write_string(ws, row, 2, buf, NULL);
        snprintf(buf, sizeof buf, "Titular n\xc3\xba" "mero %ld", r); worksheet_write_string(ws, row, 3, buf, NULL);
        lxw_datetime dt = {2024, month, day, 0, 0, 0};
        worksheet_write_datetime(ws, row, 4, &dt, date); worksheet_write_datetime(ws, row, 5, &dt, date);
        worksheet_write_number(ws, row, back ? 7 : 6, cents / 100.0, money);
        ++row;
    }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}
